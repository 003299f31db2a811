#pragma once

// What the settings store tells the client. Runs on the thread that saved
// the settings (a preferences window's) and returns at once.
class SettingsCommands {
public:
    virtual ~SettingsCommands() = default;

    // The settings were saved (or their saving failed: the values hold for
    // this run either way).
    virtual void SettingsSaved() = 0;
};
