// Windows looks for a DLL named without a path in the program's own folder
// first. These tests leave the planted DLL (planted_dll.cpp) beside this
// test program under the names the program loads, and check that the
// system's own DLLs are loaded all the same.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "platform/hid.h"
#include "platform/win32/system_dlls.h"

namespace {

std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of('\\') + 1); }

std::string ModulePath(HMODULE module) {
    char path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    return std::string(path, length);
}

std::string ProgramFolder() { return FolderOf(ModulePath(nullptr)); }

std::string SystemFolder() {
    char path[MAX_PATH] = {};
    UINT length = GetSystemDirectoryA(path, MAX_PATH);
    return std::string(path, length) + "\\";
}

bool IsInFolder(const std::string& path, const std::string& folder) {
    return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, FolderOf(path).c_str(), -1, folder.c_str(), -1) ==
           CSTR_EQUAL;
}

const char* const kPlantedDll = "vz_planted.dll";

// The planted DLL beside this program under another name, for one test.
class PlantedCopy {
public:
    explicit PlantedCopy(const char* name) : path_(ProgramFolder() + name) {
        copied_ = CopyFileA((ProgramFolder() + kPlantedDll).c_str(), path_.c_str(), FALSE) != 0;
    }
    ~PlantedCopy() {
        DeleteFileA(path_.c_str());
        DeleteFileA((path_ + ".loaded").c_str());
    }
    PlantedCopy(const PlantedCopy&) = delete;
    PlantedCopy& operator=(const PlantedCopy&) = delete;

    bool copied() const { return copied_; }
    const std::string& path() const { return path_; }
    bool wasLoaded() const { return GetFileAttributesA((path_ + ".loaded").c_str()) != INVALID_FILE_ATTRIBUTES; }

private:
    std::string path_;
    bool copied_ = false;
};

TEST(Win32SystemDlls, HidLibraryIsTheSystemsEvenWithOneBesideTheProgram) {
    PlantedCopy planted("HID.DLL");
    ASSERT_TRUE(planted.copied());
    plat::LibraryHandle library = plat::LoadHidLibrary("HID.DLL");
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(IsInFolder(ModulePath(reinterpret_cast<HMODULE>(library)), SystemFolder()))
        << ModulePath(reinterpret_cast<HMODULE>(library));
    EXPECT_FALSE(planted.wasLoaded());
    // Named with a path, a library would come from wherever the path points.
    EXPECT_EQ(plat::LoadHidLibrary(planted.path().c_str()), nullptr);
    EXPECT_FALSE(planted.wasLoaded());
    plat::FreeHidLibrary(library);
}

// What the programs do first: from then on a DLL named without a path is
// looked for in the system folder only.
TEST(Win32SystemDlls, AfterStartNoDllIsTakenFromTheProgramsFolder) {
    // The planted DLL is there and loads, when the program's folder is searched.
    HMODULE planted = LoadLibraryExA(kPlantedDll, nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
    ASSERT_NE(planted, nullptr);
    FreeLibrary(planted);

    EXPECT_TRUE(vz_win32::LoadDllsFromSystemFolderOnly());
    planted = LoadLibraryA(kPlantedDll);
    EXPECT_EQ(planted, nullptr);
    if (planted) FreeLibrary(planted);
    HMODULE system = LoadLibraryA("winmm.dll");
    ASSERT_NE(system, nullptr);
    EXPECT_TRUE(IsInFolder(ModulePath(system), SystemFolder())) << ModulePath(system);
    FreeLibrary(system);
}

TEST(Win32SystemDlls, SystemDllIsFoundByItsFileNameOnly) {
    HMODULE found = vz_win32::LoadSystemDll("winmm.dll");
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(IsInFolder(ModulePath(found), SystemFolder()));
    FreeLibrary(found);
    for (const char* name : {"", "NO-SUCH-LIBRARY.DLL", "..\\winmm.dll", "C:winmm.dll", "sub/winmm.dll"})
        EXPECT_EQ(vz_win32::LoadSystemDll(name), nullptr) << name;
    EXPECT_EQ(vz_win32::LoadSystemDll(nullptr), nullptr);
}

}  // namespace
