// Temporary files for downloads: the user's temporary folder, fresh GUID names, and a file
// holder that creates its file exclusively so an existing name or a planted link is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tulmo::platform {

// The user's temporary folder ($TMPDIR, else /tmp; on Windows GetTempPath's, in its long form),
// without a trailing separator.
std::string TemporaryDirectory();

// A new random GUID as upper-case hexadecimal 8-4-4-4-12 text without braces (version 4).
// Throws AgentError("EOSError", ...) when no random bytes can be had.
[[nodiscard]] std::string NewGuidText();

// Deletes, in the temporary folder, the regular files named prefix, anything, suffix that belong
// to this user, such as invoices an ended copy of the agent left behind. Links (and their
// targets), folders, other kinds of files and other users' files stay; an empty prefix deletes
// nothing. Returns how many files were deleted; files that can't be deleted are passed over.
size_t RemoveLeftoverFiles(const std::string &prefix, const std::string &suffix);

// One exclusively created file, open for writing by this holder alone; closed when destroyed.
class ExclusiveFile {
public:
    // Creates path, readable and writable by the user only. An existing name (a link included)
    // is an error: throws AgentError("EFCreateError", "Cannot create file \"<path>\". <reason>").
    [[nodiscard]] static ExclusiveFile create(const std::string &path);

    ExclusiveFile() = default;
    ExclusiveFile(const ExclusiveFile &) = delete;
    ExclusiveFile &operator=(const ExclusiveFile &) = delete;
    ExclusiveFile(ExclusiveFile &&other) noexcept;
    ExclusiveFile &operator=(ExclusiveFile &&other) noexcept;
    ~ExclusiveFile();

    bool isOpen() const noexcept { return m_handle != kNoHandle; }
    // Writes all bytes; false when the system refused (the file stays open).
    [[nodiscard]] bool write(const void *data, size_t size) noexcept;
    // Closes the file; false when the close reported a failure (data may not have been kept).
    [[nodiscard]] bool close() noexcept;

private:
    static constexpr intptr_t kNoHandle = -1;
    explicit ExclusiveFile(intptr_t handle) : m_handle(handle) {}
    intptr_t m_handle = kNoHandle;
};

} // namespace tulmo::platform
