// Reads back, as Windows itself does (the Properties' Details tab, a software inventory, the
// loader), what each program and library of ours carries: its version information, the
// window's icon and, a program, its manifest.
//   check_pe_resources VERSION NUMBERS FILE...     (1.49.01 1.49.1.0 a.exe b.dll)
// Exits 1 naming each file and what it lacks.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Converts to UTF-8 in two passes. The first pass, given -1, counts the bytes including the
// closing NUL, so L"a.exe" gives 6 and a string of 5. A count of 0 (failure) or 1 (empty text)
// leaves the result empty.
std::string Narrow(const std::wstring& text) {
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(size > 0 ? size - 1 : 0), '\0');
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, narrow.data(), size, nullptr, nullptr);
    return narrow;
}

std::wstring StringValue(std::vector<char>& block, const wchar_t* name) {
    // Only the string table under this one language and code page key is read; strings stored
    // under any other key read as empty.
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    // A missing value and an empty one both give an empty string, which the callers report as a
    // mismatch or an absence.
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || length == 0) return {};
    // The value points into block, and the returned wstring copies it, so block only needs to live
    // through the call.
    return static_cast<const wchar_t*>(value);
}

// What a file lacks, one item a line; nothing when it carries all.
std::vector<std::string> Check(const std::wstring& file, const std::wstring& version,
                               const std::wstring& numbers, bool program) {
    std::vector<std::string> lacks;
    DWORD ignored = 0;
    // A size of 0 means no version resource could be read; the resource checks further down still
    // run.
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) {
        lacks.push_back("no version information");
    } else {
        std::vector<char> block(size);
        GetFileVersionInfoW(file.c_str(), 0, size, block.data());
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
            fixed == nullptr) {
            lacks.push_back("no fixed version numbers");
        } else {
            // Each 32-bit field holds two 16-bit numbers, high word first: 0x00010031 and
            // 0x00010000 give 1.49.1.0.
            const std::wstring found = std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." +
                                       std::to_wstring(LOWORD(fixed->dwFileVersionMS)) + L"." +
                                       std::to_wstring(HIWORD(fixed->dwFileVersionLS)) + L"." +
                                       std::to_wstring(LOWORD(fixed->dwFileVersionLS));
            if (found != numbers)
                lacks.push_back("version numbers " + Narrow(found) + ", not " + Narrow(numbers));
            // A program must be typed VFT_APP and a library must not be.
            if ((fixed->dwFileType == VFT_APP) != program)
                lacks.push_back(program ? "not marked a program" : "not marked a library");
        }
        // Both string versions must equal VERSION exactly as text, so 1.49.01 does not match
        // 1.49.1.
        for (const wchar_t* name : {L"FileVersion", L"ProductVersion"}) {
            const std::wstring value = StringValue(block, name);
            if (value != version)
                lacks.push_back(Narrow(name) + " \"" + Narrow(value) + "\", not \"" +
                                Narrow(version) + "\"");
        }
        if (StringValue(block, L"ProductName") != L"TELK Non-Vol Programmer")
            lacks.push_back("no ProductName");
        if (StringValue(block, L"FileDescription").empty()) lacks.push_back("no FileDescription");
    }

    // The file is mapped as data only, so none of its code runs while its resources are looked up.
    HMODULE image = LoadLibraryExW(file.c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (image == nullptr) {
        lacks.push_back("cannot be opened for its resources");
        return lacks;
    }
    // Resource type 14 is RT_GROUP_ICON and type 24 is RT_MANIFEST; only ID 1 of each is looked
    // for.
    if (FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)) == nullptr)
        lacks.push_back("no icon");
    HRSRC manifest = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    // Only a program's manifest is checked; a library's is neither required nor read.
    if (program) {
        std::string text;
        if (manifest != nullptr) {
            const char* data =
                static_cast<const char*>(LockResource(LoadResource(image, manifest)));
            // The resource bytes live only as long as image does, so they are copied before
            // FreeLibrary.
            text.assign(data, SizeofResource(image, manifest));
        }
        if (text.empty())
            lacks.push_back("no manifest");
        else {
            // A plain substring search of the manifest text; the layout or nesting of each setting
            // is not checked.
            for (const char* wanted : {"level=\"asInvoker\"", "<dpiAware", "PerMonitorV2"}) {
                if (text.find(wanted) == std::string::npos)
                    lacks.push_back(std::string("no ") + wanted + " in its manifest");
            }
        }
    }
    FreeLibrary(image);
    return lacks;
}

}  // namespace

// Exits 2 on a short command line, 1 if any file lacks something, and 0 otherwise.
int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        std::fputs("usage: check_pe_resources VERSION NUMBERS FILE...\n", stderr);
        return 2;
    }
    const std::wstring version = argv[1];
    const std::wstring numbers = argv[2];
    int failed = 0;
    for (int i = 3; i < argc; ++i) {
        const std::wstring file = argv[i];
        // With no slash, find_last_of gives npos and npos + 1 wraps to 0, so the whole argument
        // becomes the name.
        const std::wstring name = file.substr(file.find_last_of(L"\\/") + 1);
        // The comparison ignores case, and the name must be longer than four characters, so a bare
        // ".exe" does not count as a program.
        const bool program =
            name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".exe") == 0;
        const std::vector<std::string> lacks = Check(file, version, numbers, program);
        for (const std::string& lack : lacks)
            std::printf("%s: %s\n", Narrow(name).c_str(), lack.c_str());
        if (lacks.empty())
            std::printf("%s: version %s, icon%s\n", Narrow(name).c_str(), Narrow(version).c_str(),
                        program ? ", manifest" : "");
        else
            failed = 1;
    }
    return failed;
}
