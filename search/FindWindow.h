#pragma once

#include <string>

#include "kits/interface/Window.h"
#include "kits/support/SupportDefs.h"

class BBox;
class BButton;
class BListView;
class BLooper;
class BMessage;
class BTextControl;
class InfoHeader;

// The search window: artist, song and maximum count, the Find and Get
// buttons, and the column list of results. Its commands go to the main
// window's looper; results and the end of a search arrive as messages.
class FindWindow : public BWindow {
public:
    FindWindow(BRect frame, const char* title, BLooper* target);
    ~FindWindow() override;

    // Runs on the window thread.
    void MessageReceived(BMessage* message) override;
    // Runs on the window thread.
    void Quit() override;

    // The query for the three fields. Runs on the window thread.
    std::string CreateFindString();
    // The download request for a stored result line. Runs on the window thread.
    std::string CreateGetString(const char* line);
    // Appends one result line of length bytes (not necessarily terminated)
    // as a row with the current shading; a line without a quoted file name
    // is dropped. Any thread: takes the window's lock for the append.
    void AddToList(const char* text, unsigned short length);
    // Runs on the window thread, which holds the window's lock.
    void LockFind();
    // Any thread: takes the window's lock.
    void UnlockFind();

    // Shading of the next result row; flipped before each result.
    // Window thread only.
    bool shaded = true;
    BBox* coveringView = nullptr;
    BListView* resultList = nullptr;
    BTextControl* artistField = nullptr;
    BTextControl* songField = nullptr;
    BTextControl* maxField = nullptr;
    InfoHeader* infoHeader = nullptr;
    BButton* findButton = nullptr;
    BButton* getButton = nullptr;
    BLooper* mainLooper = nullptr;

private:
    void Find(BMessage* message);
    void Get(BMessage* message);
    void EmptyList();
};
