// Reads velnor.exe's resources back as Windows' own calls see them: the version that Explorer and
// inventory tools show, and the manifest Windows applies when it starts the program. The program
// read is the one VELNOR_EXE names, else the velnor.exe built beside this test (../cli/velnor.exe).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// VELNOR_EXE wins when it is set and not empty. Otherwise the path comes from this test's own:
// C:\b\tests\t.exe loses its file name and its folder, which leaves C:\b, and becomes
// C:\b\cli\velnor.exe.
std::wstring program_path() {
  if (const wchar_t* named = _wgetenv(L"VELNOR_EXE"); named != nullptr && *named != L'\0') {
    return named;
  }
  std::wstring own(MAX_PATH, L'\0');
  // The call returns the length without the terminating zero, so this resize cuts the unused tail
  // off the buffer.
  own.resize(GetModuleFileNameW(nullptr, own.data(), static_cast<DWORD>(own.size())));
  const auto folder_end = own.find_last_of(L"\\/");
  const auto build_end = own.find_last_of(L"\\/", folder_end - 1);
  return own.substr(0, build_end) + L"\\cli\\velnor.exe";
}

// Makes wide text printable and comparable with plain literals. Each UTF-16 unit beyond ASCII
// becomes one '?', so a surrogate pair gives two.
std::string narrow(std::wstring_view wide) {
  std::string text;
  for (const wchar_t unit : wide)
    text += unit < 0x80 ? static_cast<char>(unit) : '?';
  return text;
}

// Holds a copy of the file's whole version resource, which text() and fixed() then query in place.
// If either loading call fails the buffer stays empty and present() is false, so check that before
// querying.
class VersionInfo {
 public:
  explicit VersionInfo(const std::wstring& path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return;
    data_.resize(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, data_.data())) data_.clear();
  }
  [[nodiscard]] bool present() const { return !data_.empty(); }

  [[nodiscard]] std::string text(const wchar_t* name) const {
    // String values sit under a language and code page key, here 0409 (US English) and 04B0
    // (Unicode). A resource that files its strings under another key reads as "" here.
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data_.data(), query.c_str(), &value, &length) || length == 0) return "";
    // For string values the length counts characters including the terminating zero, hence the
    // minus one; a length of zero has already returned above.
    return narrow(std::wstring_view(static_cast<const wchar_t*>(value), length - 1));
  }

  // The pointer leads into data_, so it is good only as long as this object lives.
  [[nodiscard]] const VS_FIXEDFILEINFO* fixed() const {
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data_.data(), L"\\", &value, &length) ||
        length < sizeof(VS_FIXEDFILEINFO)) {
      return nullptr;
    }
    return static_cast<const VS_FIXEDFILEINFO*>(value);
  }

 private:
  std::vector<char> data_;
};

std::string four_part(DWORD most, DWORD least) {
  return std::to_string(HIWORD(most)) + "." + std::to_string(LOWORD(most)) + "." +
         std::to_string(HIWORD(least)) + "." + std::to_string(LOWORD(least));
}

TEST(ProgramResources, TheVersionResourceNamesTheProgramAndItsVersion) {
  const VersionInfo info(program_path());
  ASSERT_TRUE(info.present()) << narrow(program_path()) << " has no version resource";
  EXPECT_EQ(info.text(L"FileVersion"), VELNOR_VERSION);
  EXPECT_EQ(info.text(L"ProductVersion"), VELNOR_VERSION);
  EXPECT_EQ(info.text(L"OriginalFilename"), "velnor.exe");
  EXPECT_EQ(info.text(L"ProductName"), "Velnor CLI");
  EXPECT_NE(info.text(L"FileDescription"), "");
  EXPECT_NE(info.text(L"LegalCopyright").find("the velnor authors"), std::string::npos);
  const VS_FIXEDFILEINFO* fixed = info.fixed();
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // The numeric fields have four parts while VELNOR_VERSION is compared bare with the strings
  // above, so the fourth part must be 0.
  EXPECT_EQ(four_part(fixed->dwFileVersionMS, fixed->dwFileVersionLS), VELNOR_VERSION ".0");
  EXPECT_EQ(four_part(fixed->dwProductVersionMS, fixed->dwProductVersionLS), VELNOR_VERSION ".0");
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

struct ModuleCloser {
  void operator()(HMODULE module) const { FreeLibrary(module); }
};

TEST(ProgramResources, TheManifestAsksForUtf8LongPathsAndNamesTheWindowsVersions) {
  // Mapped as data, the program's resources can be read without running any of its code. The
  // handle must outlive every use of the resource pointers below, which lead into the mapping.
  const std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleCloser> module(LoadLibraryExW(
      program_path().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  ASSERT_NE(module, nullptr) << narrow(program_path());
  const HRSRC found = FindResourceW(module.get(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr) << "no RT_MANIFEST resource with id 1";
  const HGLOBAL loaded = LoadResource(module.get(), found);
  ASSERT_NE(loaded, nullptr);
  // The resource is a run of bytes with no promised terminating zero, so its size is passed
  // explicitly.
  const std::string manifest(static_cast<const char*>(LockResource(loaded)),
                             SizeofResource(module.get(), found));
  for (
      const char* expected : {
          R"(<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>)",
          R"(<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>)",
          R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>)",  // Windows 10 and 11
          R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)",
          R"(version=")" VELNOR_VERSION R"(.0")",
      }) {
    // The match is on exact text, so a manifest with the same meaning but other spacing or
    // attribute order fails here.
    EXPECT_NE(manifest.find(expected), std::string::npos) << "the manifest lacks " << expected;
  }
}

}  // namespace
