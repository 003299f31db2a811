// Peak memory of the program holding 10,000 search results, on the path
// users take: the program connects to a loopback index server, which
// acknowledges the login and sends the results as server frames (type 201);
// the incoming loop dispatches them to the search window, which the Qt
// renderer draws, and the list is scrolled from its first row to its last
// while the measure runs. Compares the peak resident size with the one
// before the first result, both windows shown.
//   bench_result_memory_qt [results]
// Needs a Qt platform, e.g. QT_QPA_PLATFORM=offscreen.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/Commands.h"
#include "app/LogWindow.h"
#include "app/Quaver.h"
#include "kits/app/AppDefs.h"
#include "kits/app/Messenger.h"
#include "kits/interface/ListView.h"
#include "kits/interface/TextControl.h"
#include "kits/net/NetAddress.h"
#include "kits/net/NetEndpoint.h"
#include "kits/render/qt/Screenshot.h"
#include "search/SearchMessages.h"
#include "server/MessageTypes.h"
#include "testing/ScriptedServer.h"
#include "testing/TestSupport.h"
#include "windows/search/FindWindow.h"

#include "Client.h"
#include "Measures.h"

namespace {

using bench::MaxResidentKiB;
using bench::Seconds;
using testing_support::ScriptedServer;

// A result line as an index server sends it, different for every n.
std::string ResultLine(int n) {
    const std::string number = std::to_string(n);
    return "\"C:\\My Music\\Artist " + std::to_string(n % 97) + "\\Album " +
           std::to_string(n % 13) + "\\Track " + number +
           " - A Song With A Title Of Usual Length.mp3\" 3f2a0c5e1b7d9a4f8e6c2b1a0d9f" +
           std::to_string(1000 + n % 9000) + " " + std::to_string(3000000 + n * 17) +
           " 128 44100 " + std::to_string(180 + n % 120) + " holder" + std::to_string(n % 500) +
           " 67305985 " + std::to_string(n % 11);
}

// Reads one frame's header and payload; false when the connection ended.
bool ReadFrame(BNetEndpoint& connection, unsigned short* type) {
    unsigned char header[4];
    size_t got = 0;
    while (got < sizeof header) {
        const int32 n = bench::ReceiveWithin(connection, header + got, sizeof header - got);
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    *type = static_cast<unsigned short>(header[2] | (header[3] << 8));
    std::string payload(header[0] | (header[1] << 8), '\0');
    for (got = 0; got < payload.size();) {
        const int32 n =
            bench::ReceiveWithin(connection, payload.data() + got, payload.size() - got);
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

int32 Rows(FindWindow* window, const BMessenger& messenger) {
    if (!messenger.LockTarget())
        return -1;
    const int32 rows = window->resultList->CountItems();
    window->Unlock();
    return rows;
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    testing_support::TempDir dir;
    setenv("HOME", dir.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);

    BNetEndpoint listener;
    if (listener.Bind(BNetAddress("127.0.0.1", 0)) != B_OK || listener.Listen() != B_OK) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }
    std::filesystem::create_directories(dir / "config");
    {
        std::ofstream file(dir / "config/Quaver.prefs", std::ios::binary);
        file << "USER=bench\nPASSWORD=secret\nPORT=0\nCONNECTION=4\nEMAIL=bench@example.org"
             << "\nSHAREDIR=\nDLPATH=" << (dir / "downloads")
             << "\nINDEX=127.0.0.1:" << listener.LocalAddr().Port() << "\n.";
    }

    auto* quaver = new Quaver();
    LogWindow* logWindow = quaver->MainWindow();
    const BMessenger main = quaver->MainWindowMessenger();
    if (main.SendMessage(MSG_SHOW_FIND) != B_OK)
        return 1;
    FindWindow* find = nullptr;
    BMessenger findMessenger;
    if (!kits::qt::ProcessEventsUntil([&] {
            findMessenger = logWindow->SearchWindow();
            return findMessenger.IsValid();
        })) {
        std::fprintf(stderr, "the search window did not open\n");
        return 1;
    }
    if (findMessenger.LockTarget()) {
        BLooper* looper = nullptr;
        (void)findMessenger.Target(&looper);
        find = dynamic_cast<FindWindow*>(looper);
        looper->Unlock();
    }
    if (find == nullptr || !kits::qt::ProcessEventsUntil([&] {
            return kits::qt::IsWindowSynced(logWindow) && kits::qt::IsWindowSynced(find);
        })) {
        std::fprintf(stderr, "the windows were not shown\n");
        return 1;
    }

    // The index server: acknowledges the login, then sends every result
    // and the end of the search in one stream.
    std::unique_ptr<BNetEndpoint> server;
    std::thread serving([&] {
        server.reset(listener.Accept(10000));
        if (server == nullptr)
            return;
        unsigned short type = 0;
        while (ReadFrame(*server, &type) && type != MT_LOGIN)
            ;
        const std::string ack = ScriptedServer::Encode(MT_LOGIN_ACK, "bench@example.org");
        (void)server->Send(ack.data(), ack.size());
        // Results count only for a search that runs: they follow its query.
        while (ReadFrame(*server, &type) && type != MT_SEARCH)
            ;
        std::string stream;
        for (int n = 0; n < count; n++)
            stream += ScriptedServer::Encode(MT_SEARCH_RESULT, ResultLine(n));
        stream += ScriptedServer::Encode(MT_SEARCH_END, "");
        (void)server->Send(stream.data(), stream.size());
        // Keeps the connection open until the program closes it.
        while (ReadFrame(*server, &type))
            ;
    });

    const long before = MaxResidentKiB();
    const auto start = std::chrono::steady_clock::now();
    if (main.SendMessage(MSG_CONNECT) != B_OK)
        return 1;
    // The user's search, asking for every result; sent at the login if it
    // comes before.
    if (!findMessenger.LockTarget())
        return 1;
    find->artistField->SetText("Bench");
    find->maxField->SetText(std::to_string(count).c_str());
    find->Unlock();
    if (findMessenger.SendMessage(MSG_FIND) != B_OK)
        return 1;
    const bool all = kits::qt::ProcessEventsUntil(
        [&] { return Rows(find, findMessenger) == count; }, std::chrono::seconds(120));
    const double listed = Seconds(std::chrono::steady_clock::now() - start);

    // Every row drawn: the list is scrolled down from its first row to its
    // last by fewer rows than it shows, each position drawn before the next.
    constexpr int32 kStep = 10;
    int32 pages = 0;
    bool drawn = all;
    for (int32 row = 0; drawn && row < count; row += kStep, pages++) {
        if (!findMessenger.LockTarget()) {
            drawn = false;
            break;
        }
        find->resultList->ScrollToItem(std::min(row + kStep - 1, count - 1));
        find->Unlock();
        rgb_color pixel{};
        drawn = kits::qt::ProcessEventsUntil([&] { return kits::qt::IsWindowSynced(find); }) &&
                kits::qt::GrabWindowPixel(find, BPoint(320, 200), &pixel);
    }
    const long after = MaxResidentKiB();
    if (!all || !drawn) {
        std::fprintf(stderr, "%s\n",
                     all ? "the list could not be scrolled and drawn"
                         : "the list did not reach every result");
        return 1;
    }

    std::printf("%d results through the incoming loop and listed in %.2f s; %d pages drawn\n",
                count, listed, pages);
    std::printf("peak memory: %ld KiB with the empty windows, %ld KiB with the results\n", before,
                after);
    // Machine-readable line for tools/bench/run.py; memory in MiB.
    std::printf("RESULT name=result_memory value=%.1f unit=MiB baseline=%.1f target=growth<=40\n",
                after / 1024.0, before / 1024.0);
    std::fflush(stdout);

    // Closing the main window ends the connection and the search window.
    const thread_id mainThread = logWindow->Thread();
    (void)main.SendMessage(B_QUIT_REQUESTED);
    (void)kits::qt::ProcessEventsUntil([&] { return !main.IsValid(); });
    status_t ignored = B_OK;
    (void)wait_for_thread(mainThread, &ignored);
    // The program has closed its connection, which ends the server's reading.
    listener.Close();
    serving.join();
    // How the process ends is not part of the measure.
    std::_Exit(0);
}
