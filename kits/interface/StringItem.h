#pragma once

#include <string>

#include "kits/interface/ListItem.h"

// A list row showing one text, highlighted when selected.
class BStringItem : public BListItem {
public:
    explicit BStringItem(const char* text, uint32 outlineLevel = 0, bool expanded = true);
    ~BStringItem() override;

    void DrawItem(BView* owner, BRect frame, bool complete = false) override;
    void Update(BView* owner, const BFont* font) override;

    void SetText(const char* text) { text_ = text != nullptr ? text : ""; }
    const char* Text() const { return text_.c_str(); }

private:
    std::string text_;
    float baselineOffset_ = 0;
};
