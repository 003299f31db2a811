/*
 * Builds and empties the list views that people windows place under their controls. The caller
 * gets the list itself back, while its scroll view goes into the parent.
 */
#include "windows/people/PeopleLists.h"

#include "kits/app/Message.h"
#include "kits/interface/ListItem.h"
#include "kits/interface/ListView.h"
#include "kits/interface/ScrollView.h"
#include "kits/interface/View.h"

BListView* AddListUnderControls(BView* parent, const char* name, const char* scrollName,
                                uint32 invocation) {
    const BRect bounds = parent->Bounds();
    // The 14 units left free at right and bottom are for the scroll bars.
    auto* list = new BListView(BRect(bounds.left, 45, bounds.right - 14, bounds.bottom - 14), name,
                               B_SINGLE_SELECTION_LIST, B_FOLLOW_ALL);
    list->SetInvocationMessage(new BMessage(invocation));
    parent->AddChild(
        new BScrollView(scrollName, list, B_FOLLOW_ALL, 0, true, true, B_FANCY_BORDER));
    return list;
}

void DeleteRows(BListView* list) {
    list->DeleteAllItems();
}
