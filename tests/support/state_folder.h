// The user's state folder of a test's own: the support log of the dialog
// programs goes there ($XDG_STATE_HOME on Linux, %LOCALAPPDATA% on
// Windows), never into the home folder of whoever runs the tests.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace vztest {

// A folder under the temporary folder, removed with the object.
class TempFiles {
public:
    TempFiles() {
        static std::atomic<int> serial{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path_ = std::filesystem::temp_directory_path() /
                ("vz_state_" + std::to_string(stamp) + "_" + std::to_string(serial++));
        std::filesystem::create_directories(path_);
    }
    ~TempFiles() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFiles(const TempFiles&) = delete;
    TempFiles& operator=(const TempFiles&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

#ifdef _WIN32
inline constexpr const char* kStateVariable = "LOCALAPPDATA";
inline constexpr const char* kHomeVariable = "USERPROFILE";
#else
inline constexpr const char* kStateVariable = "XDG_STATE_HOME";
inline constexpr const char* kHomeVariable = "HOME";
#endif

inline void SetVariable(const char* name, const std::optional<std::string>& value) {
#ifdef _WIN32
    _putenv_s(name, value ? value->c_str() : "");
#else
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
#endif
}

inline std::string HomeFolder() {
    const char* home = std::getenv(kHomeVariable);
    return home ? home : "";
}

// Points the state folder at a new temporary folder; puts the old one back at the end.
class StateFolder {
public:
    StateFolder() {
        if (const char* old = std::getenv(kStateVariable)) old_ = old;
        pointAt(folder_.path().string());
    }
    ~StateFolder() { SetVariable(kStateVariable, old_); }
    StateFolder(const StateFolder&) = delete;
    StateFolder& operator=(const StateFolder&) = delete;

    const std::filesystem::path& path() const { return folder_.path(); }
    // Points it elsewhere, a place that may not be a folder at all.
    void pointAt(const std::string& folder) { SetVariable(kStateVariable, folder); }

private:
    TempFiles folder_;
    std::optional<std::string> old_;
};

}  // namespace vztest
