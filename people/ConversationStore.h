#pragma once

#include <cstddef>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The conversations of a run, kept so that a message or channel window that
// opens again shows the lines said before: in memory for this run, and,
// when files are kept, appended to one text file per user or channel in
// folder (made when the first line is written), which a later run shows.
// Bounded everywhere: lines per conversation, conversations in memory (the
// least recently used go), bytes per file (the older half goes when a file
// grows past it; in memory the oldest lines go) and files made in one run.
// Any thread.
class ConversationStore {
public:
    enum class Kind { User, Channel };

    struct Limits {
        size_t linesPerConversation = 500;
        size_t conversations = 200;
        size_t fileBytes = 256 * 1024;
        size_t filesPerRun = 500;
    };

    // folder empty: nothing goes to files.
    explicit ConversationStore(std::string folder, Limits limits);
    explicit ConversationStore(std::string folder);
    ConversationStore(const ConversationStore&) = delete;
    ConversationStore& operator=(const ConversationStore&) = delete;

    // The folder $XDG_DATA_HOME/quaver/conversations (else
    // ~/.local/share/quaver/conversations); empty when there is no home.
    static std::string DefaultFolder();
    // The file name of a conversation: "user-" or "channel-" and the name
    // with every byte other than a letter, a digit, '-' or '_' written as
    // %XX, then ".txt"; a long one is cut and ends in a hash of the whole.
    // No name can leave the folder or hide a file.
    static std::string FileNameFor(Kind kind, std::string_view name);

    // Whether lines go to files; they stop or start at once.
    void SetKeepFiles(bool keep);

    // Adds one shown line (no line feed) to the conversation with name.
    void Append(Kind kind, std::string_view name, std::string_view line);
    // The lines said before, at most the per-conversation limit: those its
    // file kept from earlier runs, then this run's.
    std::vector<std::string> Earlier(Kind kind, std::string_view name);

private:
    struct Conversation {
        std::deque<std::string> lines;
        // The lines' bytes, a line feed each.
        size_t bytes = 0;
        std::list<std::string>::iterator use;
        bool written = false; // a file line in this run already
    };
    // Called with lock held.
    Conversation& Find(const std::string& key);
    void WriteLine(const std::string& file, std::string_view line, bool first);
    std::vector<std::string> ReadTail(const std::string& file) const;

    const std::string folder;
    const Limits limits;
    std::mutex lock;
    bool keepFiles = true;
    std::map<std::string, Conversation> conversations;
    // Keys, the most recently used first.
    std::list<std::string> uses;
    std::set<std::string> filesMade;
};
