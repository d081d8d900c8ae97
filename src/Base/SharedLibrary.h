#pragma once

#include <dlfcn.h>

#include <initializer_list>
#include <vector>

namespace vesk {

// A shared library opened when a rarely used facility is first needed rather than linked at start,
// so that it costs the running process no resident memory until then. It stays loaded for the life
// of the process (libraries may have registered exit handlers). Missing, every lookup fails and
// the facility that needs it is simply off.
class SharedLibrary {
public:
    // The first of the names (sonames, or absolute paths) that opens.
    explicit SharedLibrary(std::initializer_list<const char *> names)
    {
        for (const char *name : names)
            if ((handle_ = ::dlopen(name, RTLD_NOW | RTLD_LOCAL)))
                break;
    }
    explicit SharedLibrary(const char *name) : SharedLibrary({name}) {}
    SharedLibrary(const SharedLibrary &) = delete;
    SharedLibrary &operator=(const SharedLibrary &) = delete;

    explicit operator bool() const { return handle_ != nullptr; }

    // Sets fn to the library's function of that name (declared by the library's own header, so
    // the type is checked); false when the library or the function is missing.
    template <typename F>
    bool resolve(F *&fn, const char *name) const
    {
        fn = reinterpret_cast<F *>(symbol(name));
        return fn != nullptr;
    }

    // The address of the symbol of that name, function or data; null when it or the library is missing.
    void *symbol(const char *name) const { return handle_ ? ::dlsym(handle_, name) : nullptr; }

private:
    void *handle_ = nullptr;
};

// The functions a facility calls in a library that it opens when first needed. A table derives
// from LibraryTable and declares a member for each function, typed with the library's own
// declaration (so that a wrong type does not compile) and named as the library names it:
//
//     struct Canberra : LibraryTable {
//         using LibraryTable::LibraryTable;
//         Function<decltype(ca_context_play)> play{this, "ca_context_play"};
//     };
//
// The library is opened before the members are made and each member looks itself up as it is
// made, so no function can be left out of the lookup. A member is called as the function itself.
// Either every function is there or the facility is off: a library missing, or one of its
// functions, leaves the table incomplete, and missing() says which.
class LibraryTable {
public:
    // Opens the first of the sonames that loads.
    explicit LibraryTable(std::initializer_list<const char *> sonames) : library_(sonames) {}
    LibraryTable(const LibraryTable &) = delete;
    LibraryTable &operator=(const LibraryTable &) = delete;

    bool complete() const { return library_ && missing_.empty(); }
    bool opened() const { return bool(library_); }
    // The functions not found, in the table's order (all of them when the library did not open).
    const std::vector<const char *> &missing() const { return missing_; }

    template <typename F>
    class Function {
    public:
        Function(LibraryTable *table, const char *name) : fn_(table->find<F>(name)) {}
        // Calls go to the function with its own parameter types.
        operator F *() const { return fn_; }

    private:
        F *fn_;
    };

private:
    template <typename F>
    F *find(const char *name)
    {
        F *fn = nullptr;
        if (!library_.resolve(fn, name))
            missing_.push_back(name);
        return fn;
    }

    SharedLibrary library_;
    std::vector<const char *> missing_;
};

// The one Table for the process, opened on the first call (from any thread, trying the sonames in
// turn); null when the library or one of its functions is missing.
template <typename Table>
const Table *loadedLibrary(std::initializer_list<const char *> sonames)
{
    static const Table table(sonames);
    return table.complete() ? &table : nullptr;
}

}  // namespace vesk
