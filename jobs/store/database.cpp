#include "jobs/store/sqlite_db.h"
#include "jobs/store/sqlite_error.h"

#include <sqlite3.h>

namespace tulmo {

namespace {

// URI names are allowed, but a file path must never become a URI: a relative name that
// happens to begin with "file:" would otherwise let '?' and '#' in it set open parameters.
// Only names starting with "file:" are parsed as URIs, so "./" in front keeps it a plain path.
std::string plainFileName(const std::string &path)
{
    if (path.rfind("file:", 0) == 0)
        return "./" + path;
    return path;
}

} // namespace

Database::~Database()
{
    close();
}

void Database::close() noexcept
{
    if (m_db) {
        // close_v2 defers the release until statements still prepared on it are finalised.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void Database::openExisting(const std::string &path)
{
    close();
    sqlite3 *db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_URI;
    const int rc = sqlite3_open_v2(plainFileName(path).c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        SqliteFailure error = SqliteError(db);
        sqlite3_close_v2(db);
        throw error;
    }
    sqlite3_extended_result_codes(db, 1);
    m_db = db;
}

void Database::exec(const std::string &sql)
{
    if (!m_db)
        throw StoreError("Database is not open");
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw SqliteError(m_db);
}

void Database::setBusyTimeout(int ms)
{
    if (!m_db)
        throw StoreError("Database is not open");
    if (sqlite3_busy_timeout(m_db, ms) != SQLITE_OK)
        throw SqliteError(m_db);
}

} // namespace tulmo
