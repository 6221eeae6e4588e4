/*
 * Turns a requested library name into a path and wraps dlopen, dlsym and dlclose around it.
 * LoadLibrary resolves its argument with LibraryPathFor, which takes the folder from
 * LibraryFolder: the override if one is set, else the executable's own. The override is shared by
 * all threads under a mutex, while the last error text is kept per thread.
 */
#include "platform/sys/Library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string_view>

namespace {

std::mutex g_folderMutex;
std::string g_folderOverride;  // empty: the program's folder
std::atomic<unsigned> g_errorMode{0};
thread_local std::string t_lastError;

bool EndsWithDll(std::string_view name)
{
    // Without this check the start of the substr below would wrap round for a shorter name.
    if (name.size() < 4)
        return false;
    const std::string_view tail = name.substr(name.size() - 4);
    // Setting bit 0x20 folds ASCII capitals to small letters: 'D' (0x44) becomes 'd' (0x64).
    return tail[0] == '.' && (tail[1] | 0x20) == 'd' && (tail[2] | 0x20) == 'l' && (tail[3] | 0x20) == 'l';
}

std::string LibraryFolder()
{
    {
        std::lock_guard lock(g_folderMutex);
        if (!g_folderOverride.empty())
            return g_folderOverride;
    }
    return ProgramFolder();
}

}  // namespace

std::string ProgramFolder()
{
    std::string path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    // readlink cuts a long path without telling, so a result that fills the buffer counts as a
    // failure.
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size())
        return ".";
    path.resize(static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string LibraryPathFor(const char* fileName)
{
    std::string name = fileName ? fileName : "";
    // Mapped before the '/' test so that paths get it too: "x/A.DLL" becomes "x/A.so".
    if (EndsWithDll(name))
        name.replace(name.size() - 4, 4, ".so");
    if (name.find('/') != std::string::npos)
        return name;
    std::string folder = LibraryFolder();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder + name;
}

LibraryHandle LoadLibrary(const char* fileName)
{
    if (!fileName || !*fileName) {
        t_lastError = "no library name";
        return nullptr;
    }
    const std::string path = LibraryPathFor(fileName);
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        // dlerror may return null, which a std::string must not be assigned from.
        const char* reason = dlerror();
        t_lastError = reason ? reason : path + ": cannot be loaded";
        return nullptr;
    }
    t_lastError.clear();
    return static_cast<LibraryHandle>(module);
}

void* GetProcAddress(LibraryHandle library, const char* name)
{
    if (!library || !name)
        return nullptr;
    dlerror();
    return dlsym(library, name);
}

bool FreeLibrary(LibraryHandle library)
{
    return library && dlclose(library) == 0;
}

std::string LastLibraryError() { return t_lastError; }

void SetLibraryFolder(const std::string& folder)
{
    std::lock_guard lock(g_folderMutex);
    g_folderOverride = folder;
}

void ResetLibraryFolder() { SetLibraryFolder({}); }

unsigned SetErrorMode(unsigned mode) { return g_errorMode.exchange(mode); }
