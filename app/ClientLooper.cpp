/*
 * Turns each command call into a posted message code, which MessageReceived carries out in turn on
 * the looper's own thread, against the client that Serve set beforehand.
 */
#include "app/ClientLooper.h"

#include "core/ClientCore.h"
#include "kits/app/Message.h"

ClientLooper::ClientLooper() : BLooper(kThreadName) {}

void ClientLooper::Serve(ClientCore& served) {
    client = &served;
}

void ClientLooper::Connect() {
    (void)PostMessage(kConnect);
}

void ClientLooper::Disconnect() {
    (void)PostMessage(kDisconnect);
}

void ClientLooper::RescanShare() {
    (void)PostMessage(kRescanShare);
}

void ClientLooper::SettingsSaved() {
    (void)PostMessage(kSettingsSaved);
}

void ClientLooper::MessageReceived(BMessage* message) {
    AssertLooperThread();
    // Until Serve has run, even this class's own codes go to the base class.
    if (client == nullptr) {
        BLooper::MessageReceived(message);
        return;
    }
    switch (message->what) {
    case kConnect:
        client->GetSession().Connect();
        break;
    case kDisconnect:
        client->GetSession().Disconnect();
        break;
    // No method here posts this code; handling it on this thread keeps a reconnect from
    // overlapping a Connect or Disconnect.
    case Session::kReconnectNow:
        client->GetSession().Reconnect();
        break;
    case kRescanShare:
        client->GetShare().RescanShare();
        break;
    case kSettingsSaved:
        // The message does not say what changed, so every save runs all three calls.
        client->GetSession().Register();
        client->GetShare().SettingsSaved();
        client->ApplyLimits();
        break;
    default:
        BLooper::MessageReceived(message);
        break;
    }
}
