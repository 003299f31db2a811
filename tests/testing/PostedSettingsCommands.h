#pragma once

// The settings store's command posted to a test's looper: MSG_REGISTER for
// every save. Set target before the first save.

#include "kits/app/Messenger.h"
#include "settings/SettingsCommands.h"
#include "settings/SettingsMessages.h"

namespace testing_support {

class PostedSettingsCommands : public SettingsCommands {
public:
    PostedSettingsCommands() = default;
    explicit PostedSettingsCommands(BMessenger target) : target(target) {}

    void SettingsSaved() override { (void)target.SendMessage(MSG_REGISTER); }

    BMessenger target;
};

} // namespace testing_support
