// tulmo_make_db: writes a new, empty TulmoSrv.db with the agent's tables, for installers and
// the build. Usage: tulmo_make_db [--force] <database file>
#include "schema_sql.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// One RAII holder for the connection the tool writes through.
class Connection {
public:
    ~Connection()
    {
        if (m_db)
            sqlite3_close(m_db);
    }
    sqlite3 **out() { return &m_db; }
    sqlite3 *get() const { return m_db; }
    void close()
    {
        if (m_db && sqlite3_close(m_db) == SQLITE_OK)
            m_db = nullptr;
    }

private:
    sqlite3 *m_db = nullptr;
};

int usage()
{
    std::fprintf(stderr, "usage: tulmo_make_db [--force] <database file>\n");
    return 2;
}

// Builds the database beside the target under a temporary name, so a failure never leaves a
// half-made file in the place the agent opens.
bool buildDatabase(const std::string &path, std::string &error)
{
    Connection db;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (sqlite3_open_v2(path.c_str(), db.out(), flags, nullptr) != SQLITE_OK) {
        error = db.get() ? sqlite3_errmsg(db.get()) : "out of memory";
        return false;
    }
    char *message = nullptr;
    if (sqlite3_exec(db.get(), kSchemaSql, nullptr, nullptr, &message) != SQLITE_OK) {
        error = message ? message : sqlite3_errmsg(db.get());
        sqlite3_free(message);
        return false;
    }
    db.close();
    if (db.get()) {
        error = "cannot close the new database";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    bool force = false;
    std::string target;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--force") == 0)
            force = true;
        else if (target.empty() && argv[i][0] != '-')
            target = argv[i];
        else
            return usage();
    }
    if (target.empty())
        return usage();

    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::exists(target, ec) && !force) {
        std::fprintf(stderr, "tulmo_make_db: %s exists; use --force to replace it\n", target.c_str());
        return 1;
    }

    const std::string temporary = target + ".new";
    fs::remove(temporary, ec);
    std::string error;
    if (!buildDatabase(temporary, error)) {
        fs::remove(temporary, ec);
        std::fprintf(stderr, "tulmo_make_db: %s\n", error.c_str());
        return 1;
    }
    // A replaced database must not inherit the old one's write-ahead log.
    fs::remove(target + "-wal", ec);
    fs::remove(target + "-shm", ec);
    fs::rename(temporary, target, ec);
    if (ec) {
        const std::string reason = ec.message();
        fs::remove(temporary, ec);
        std::fprintf(stderr, "tulmo_make_db: cannot write %s: %s\n", target.c_str(), reason.c_str());
        return 1;
    }
    std::printf("tulmo_make_db: wrote %s\n", target.c_str());
    return 0;
}
