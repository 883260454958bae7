// velko.exe as it is handed out: its version resource names the product and
// the version of the build, and its application manifest makes it a
// long-path aware program for Windows 7 to 11 that runs without elevation.
// velko.exe lies beside the test program in the build directory.
#ifdef _WIN32

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/windows.h"

namespace {
std::wstring VelkoExe() {
  std::wstring self(MAX_PATH * 4, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  return self.substr(0, self.find_last_of(L"\\/") + 1) + L"velko.exe";
}

// One text of the version resource's German string table.
std::wstring VersionText(const std::vector<BYTE>& info, const std::wstring& name) {
  void* value = nullptr;
  UINT size = 0;
  const std::wstring key = L"\\StringFileInfo\\040704B0\\" + name;
  if (!VerQueryValueW(info.data(), key.c_str(), &value, &size) || size == 0) return L"<none>";
  return std::wstring(static_cast<const wchar_t*>(value));
}
}  // namespace

TEST(WindowsRelease, VersionResourceNamesProductAndVersion) {
  const std::wstring exe = VelkoExe();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
  ASSERT_GT(size, 0u) << "no version resource in velko.exe";
  std::vector<BYTE> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, info.data()));
  const std::wstring version(kVersion.begin(), kVersion.end());
  EXPECT_EQ(VersionText(info, L"ProductName"), L"Velko");
  EXPECT_EQ(VersionText(info, L"ProductVersion"), version);
  EXPECT_EQ(VersionText(info, L"FileVersion"), version);
  EXPECT_EQ(VersionText(info, L"OriginalFilename"), L"velko.exe");
  EXPECT_NE(VersionText(info, L"LegalCopyright").find(L"GPL-2.0-or-later"), std::wstring::npos);

  // The numbers: 0.07 is 0.7.0.0.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
  const std::string text(kVersion);
  const DWORD major = static_cast<DWORD>(std::stoi(text.substr(0, text.find('.'))));
  const DWORD minor = static_cast<DWORD>(std::stoi(text.substr(text.find('.') + 1)));
  EXPECT_EQ(fixed->dwProductVersionMS, (major << 16) | minor);
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);
}

TEST(WindowsRelease, ManifestMakesALongPathAwareConsoleProgram) {
  const std::wstring exe = VelkoExe();
  HMODULE image = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(image, nullptr);
  HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr) << "no application manifest in velko.exe";
  const char* bytes = static_cast<const char*>(LockResource(LoadResource(image, found)));
  const std::string manifest(bytes, SizeofResource(image, found));
  FreeLibrary(image);
  for (const char* want :
       {"<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true<",
        "level=\"asInvoker\"", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"})
    EXPECT_NE(manifest.find(want), std::string::npos) << want;

  // A console program: the subsystem in the image's header.
  HMODULE mapped = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(mapped, nullptr);
  auto base = reinterpret_cast<const BYTE*>(reinterpret_cast<uintptr_t>(mapped) & ~uintptr_t{3});
  auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_CUI);
  FreeLibrary(mapped);
}

#endif  // _WIN32
