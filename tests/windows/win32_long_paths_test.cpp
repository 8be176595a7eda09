// Paths past 260 units and names as long as a name may be, through the
// Win32 kernel's files: the long form every path is opened by, and the save
// that puts a whole file in place, never over another, leaving nothing when
// it fails.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/file_paths.h"
#include "platform/kernel.h"
#include "platform/win32/long_paths.h"
#include "platform/win32/wide_text.h"

namespace {

std::wstring CurrentFolder() {
    std::wstring folder(GetCurrentDirectoryW(0, nullptr), L'\0');
    folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
    return folder;
}

struct FormCase {
    const wchar_t* given;
    const wchar_t* expected;  // null: the current folder's, then relative
    const wchar_t* relative;
};

TEST(Win32LongPaths, EveryPathIsMadeFullThenMarked) {
    const FormCase cases[] = {
        {L"C:\\a\\b.txt", L"\\\\?\\C:\\a\\b.txt", nullptr},
        // \\?\ turns the system's clean-up off: it is done before.
        {L"C:/a/./b/../c.txt", L"\\\\?\\C:\\a\\c.txt", nullptr},
        {L"C:\\a\\name. ", L"\\\\?\\C:\\a\\name", nullptr},
        {L"\\\\server\\share\\a\\b.txt", L"\\\\?\\UNC\\server\\share\\a\\b.txt", nullptr},
        {L"//server/share/a/b.txt", L"\\\\?\\UNC\\server\\share\\a\\b.txt", nullptr},
        // Already in the form the system takes, or a device.
        {L"\\\\?\\C:\\x\\..\\y", L"\\\\?\\C:\\x\\..\\y", nullptr},
        {L"\\\\.\\COM1", L"\\\\.\\COM1", nullptr},
        {L"NUL", L"\\\\.\\NUL", nullptr},
        {L"x.txt", nullptr, L"\\x.txt"},
        {L"sub/y.txt", nullptr, L"\\sub\\y.txt"},
    };
    for (const FormCase& c : cases) {
        std::wstring longPath;
        ASSERT_TRUE(win32text::LongPath(c.given, &longPath)) << win32text::Utf8FromWide(c.given);
        const std::wstring expected = c.expected ? c.expected : L"\\\\?\\" + CurrentFolder() + c.relative;
        EXPECT_EQ(longPath, expected) << win32text::Utf8FromWide(c.given);
    }
    std::wstring none;
    EXPECT_FALSE(win32text::LongPath(L"", &none));
    EXPECT_FALSE(win32text::LongPathFromUtf8("bad \xFF byte", &none));
}

// Removes a folder and all in it by the long form of its path: the C++
// library's walk through folders reads paths past 260 units wrong (and its
// remove_all then never ends).
void RemoveLongTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveLongTree(folder + L"\\" + name);
            else
                DeleteFileW((folder + L"\\" + name).c_str());
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

// A folder nested past 300 characters below the temporary folder, made and
// removed by the long form.
class Win32LongFiles : public ::testing::Test {
protected:
    void SetUp() override {
        root = plat::TemporaryFolder() + "vz-long-" + std::to_string(GetCurrentProcessId());
        ASSERT_TRUE(plat::MakeFolder(root));
        folder = root;
        for (int i = 1; i <= 6; ++i) {
            folder += "\\folder-" + std::to_string(i) + "-" + std::string(40, 'x');
            ASSERT_TRUE(plat::MakeFolder(folder)) << plat::LastError();
        }
        ASSERT_GT(folder.size(), 300u);
    }
    void TearDown() override { RemoveLongTree(Long(root)); }

    static std::wstring Long(const std::string& path) {
        std::wstring longPath;
        EXPECT_TRUE(win32text::LongPathFromUtf8(path.c_str(), &longPath));
        return longPath;
    }
    static std::vector<std::string> Names(const std::string& path) {
        std::vector<std::string> names;
        WIN32_FIND_DATAW found;
        HANDLE find = FindFirstFileW((Long(path) + L"\\*").c_str(), &found);
        if (find == INVALID_HANDLE_VALUE) return names;
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..") names.push_back(win32text::Utf8FromWide(name.c_str()));
        } while (FindNextFileW(find, &found));
        FindClose(find);
        std::sort(names.begin(), names.end());
        return names;
    }
    static bool Save(const std::string& path, const std::string& text) {
        plat::NewFileHandle file = plat::CreateNewFile(path.c_str());
        if (!file) return false;
        plat::WriteNewFile(file, text.data(), static_cast<std::uint32_t>(text.size()));
        return plat::CloseNewFile(file);
    }
    static std::string Read(const std::string& path) {
        std::FILE* file = plat::OpenReadFile(path.c_str(), plat::ReadMode::Bytes);
        if (!file) return "(cannot open: " + std::to_string(plat::LastError()) + ")";
        std::string text;
        char buffer[256];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
        std::fclose(file);
        return text;
    }

    std::string root, folder;
};

// Each name as long as it may be (the file system takes 255; the temporary
// name must not be the target's with more after it), and paths past 300
// characters, full or relative, with either slash.
TEST_F(Win32LongFiles, AnyPathAndNameIsSavedWholeAndReadBack) {
    const std::string name250 = std::string(246, 'n') + ".txt";
    ASSERT_TRUE(plat::MakeFolder(root + "\\names"));
    ASSERT_TRUE(Save(root + "\\names\\" + name250, "in a folder\n"));
    EXPECT_EQ(Read(root + "\\names\\" + name250), "in a folder\n");
    EXPECT_EQ(Names(root + "\\names"), std::vector<std::string>{name250});

    const std::string deep = folder + "\\" + name250;
    ASSERT_GT(deep.size(), 550u);
    ASSERT_TRUE(Save(deep, "deep\n"));
    EXPECT_EQ(Read(deep), "deep\n");

    const std::wstring before = CurrentFolder();
    ASSERT_TRUE(SetCurrentDirectoryW(Long(root).c_str()));
    std::string relative = folder.substr(root.size() + 1) + "/slashes.txt";
    std::replace(relative.begin(), relative.end(), '\\', '/');
    const bool saved = Save(relative, "relative\n");
    const std::string back = Read(relative);
    SetCurrentDirectoryW(before.c_str());
    ASSERT_TRUE(saved) << plat::LastError();
    EXPECT_EQ(back, "relative\n");
    EXPECT_EQ(Names(folder), (std::vector<std::string>{name250, "slashes.txt"}));
}

TEST_F(Win32LongFiles, AFileThatIsThereIsRefusedAndKept) {
    const std::string path = folder + "\\kept.txt";
    ASSERT_TRUE(Save(path, "precious\n"));
    plat::SetLastError(0);
    EXPECT_EQ(plat::CreateNewFile(path.c_str()), nullptr);
    EXPECT_EQ(plat::LastError(), plat::kErrorFileExists);
    EXPECT_EQ(Read(path), "precious\n");
    EXPECT_EQ(Names(folder), std::vector<std::string>{"kept.txt"});
}

// Another program makes the file while it is being written: the save does
// not go over it, says so, and takes its temporary file away.
TEST_F(Win32LongFiles, AFileThatAppearsMeanwhileIsKeptAndNothingIsLeft) {
    for (const std::string& name : {std::string("late.txt"), std::string(250, 'l')}) {
        const std::string path = folder + "\\" + name;
        plat::NewFileHandle file = plat::CreateNewFile(path.c_str());
        ASSERT_NE(file, nullptr) << name.size();
        EXPECT_TRUE(plat::WriteNewFile(file, "ours\n", 5));
        EXPECT_EQ(Names(folder).size(), 1u) << "the file is written under another name first";
        HANDLE other = CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(other, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(other, "theirs\n", 7, &written, nullptr);
        CloseHandle(other);

        plat::SetLastError(0);
        EXPECT_FALSE(plat::CloseNewFile(file));
        EXPECT_EQ(plat::LastError(), plat::kErrorFileExists);
        EXPECT_EQ(Read(path), "theirs\n");
        EXPECT_EQ(Names(folder), std::vector<std::string>{name});
        plat::RemoveFile(path);
    }
}

TEST_F(Win32LongFiles, ASaveThatCannotBeMadeLeavesNothing) {
    // Into a folder that is not there; under a name Windows refuses, which
    // fails only when the written file is to take it.
    for (const std::string& path : {folder + "\\missing\\x.txt", folder + "\\bad<name>.txt"}) {
        plat::SetLastError(0);
        plat::NewFileHandle file = plat::CreateNewFile(path.c_str());
        if (file) {
            plat::WriteNewFile(file, "x\n", 2);
            EXPECT_FALSE(plat::CloseNewFile(file)) << path;
        }
        EXPECT_NE(plat::LastError(), 0u) << path;
        EXPECT_NE(plat::LastError(), plat::kErrorFileExists) << path;
        EXPECT_TRUE(Names(folder).empty()) << path;
    }
}

// The tools' own files (state, lock, stdin's copy) by the same long form.
TEST_F(Win32LongFiles, ToolFilesWorkPastTheOldLimit) {
    const std::string made = folder + "\\made";
    EXPECT_FALSE(plat::PathExists(made));
    ASSERT_TRUE(plat::MakeFolder(made));
    EXPECT_TRUE(plat::PathExists(made));
    EXPECT_FALSE(plat::MakeFolder(made)) << "a folder that is there is not made again";

    std::FILE* file = _wfopen(plat::OpenablePath(made + "\\a.bin").c_str(), L"wb");
    ASSERT_NE(file, nullptr);
    std::fputs("state", file);
    std::fclose(file);
    ASSERT_TRUE(Save(made + "\\b.bin", "newer"));
    EXPECT_TRUE(plat::RenameOver(made + "\\b.bin", made + "\\a.bin"));
    EXPECT_EQ(Read(made + "\\a.bin"), "newer");
    EXPECT_FALSE(plat::RemoveFolder(made)) << "a folder with a file in it stays";
    EXPECT_TRUE(plat::RemoveFile(made + "\\a.bin"));
    EXPECT_TRUE(plat::RemoveFolder(made));
    EXPECT_FALSE(plat::PathExists(made));
}

}  // namespace
