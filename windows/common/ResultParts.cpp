/*
 * Builds the two views that windows of results share and copies names out of them. A new view
 * belongs to parent once it is added, so the pointers handed back are borrowed. The caller picks
 * both message codes, which lets its own handler tell a double click from a change of selection.
 */
#include "windows/common/ResultParts.h"

#include "kits/app/Clipboard.h"
#include "kits/app/Message.h"
#include "kits/interface/ListView.h"
#include "kits/interface/StringView.h"
#include "kits/support/TextEncoding.h"
#include "kits/support/TypeConstants.h"
#include "windows/common/MP3.h"
#include "windows/common/ResultList.h"

BStringView* AddSelectionLine(BView* parent, BRect frame) {
    auto* line = new BStringView(frame, "txtSelection", "", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
    line->SetAlignment(B_ALIGN_RIGHT);
    parent->AddChild(line);
    return line;
}

ResultList* AddResultList(BView* parent, float top, uint32 invocation, uint32 selectionChanged,
                          const ColumnLayout* layout) {
    const BRect bounds = parent->Bounds();
    auto* results =
        new ResultList(BRect(0, top, bounds.right, bounds.bottom), "Results", B_FOLLOW_ALL, layout);
    parent->AddChild(results);
    results->List()->SetInvocationMessage(new BMessage(invocation));
    results->List()->SetSelectionMessage(new BMessage(selectionChanged));
    return results;
}

void CopyNames(const std::vector<MP3*>& rows, std::string MP3::*name) {
    std::string names;
    for (const MP3* row : rows) {
        // Puts the newline between names, not after the last one: "a" and "b" become two lines
        // without an empty third.
        if (!names.empty())
            names += '\n';
        names += ShownForm(row->*name);
    }
    // Tested before locking, so with nothing to copy the clipboard keeps what it holds.
    if (names.empty() || !be_clipboard->Lock())
        return;
    be_clipboard->Clear();
    be_clipboard->Data()->AddData("text/plain", B_MIME_TYPE, names.data(),
                                  static_cast<ssize_t>(names.size()));
    be_clipboard->Commit();
    be_clipboard->Unlock();
}
