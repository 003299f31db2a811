#pragma once

#include "kits/interface/View.h"

// The column titles above the result list.
class InfoHeader : public BView {
public:
    explicit InfoHeader(BRect frame);
    ~InfoHeader() override;

    // Runs on the GUI thread, under the window's lock.
    void Draw(BRect update) override;
};
