// A small RAII layer over SQLite's C API: one connection and statement objects that are used
// the way the job code uses them: close, set the SQL text, bind parameters by name, then
// execute, or open and read fields of the current row by column name.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "jobs/store/statement_handle.h"

namespace tulmo {

// Raised for every engine failure, carrying the engine's own message text.
// className() is "ESQLiteError".
class AgentError;

class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens an existing file read-write (never creates it), private cache, URI names allowed,
    // extended result codes on. Throws AgentError with the engine's text on failure.
    void openExisting(const std::string &path);
    bool isOpen() const { return m_db != nullptr; }
    // Releases the connection (a no-op when none is open).
    void close() noexcept;
    // Runs SQL that returns no rows of interest (pragmas, schema). Throws on failure.
    void exec(const std::string &sql);
    sqlite3 *handle() const { return m_db; }
    void setBusyTimeout(int ms);

private:
    sqlite3 *m_db = nullptr;
};

class Statement {
public:
    explicit Statement(Database &db) : m_db(&db) {}
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Drops the cursor and forgets the parameters.
    void close();
    void setSql(std::string sql);
    const std::string &sql() const { return m_sql; }

    // Parameters by name without the colon ("id" binds ":id").
    void bindInt32(const std::string &name, int32_t value);
    void bindInt64(const std::string &name, int64_t value);
    void bindText(const std::string &name, const std::string &value);

    // Runs the statement to completion. Throws AgentError on failure.
    void execute();
    // Runs it and stands on the first row (eof() when there is none). Throws on failure.
    void open();
    bool isOpen() const { return m_stmt != nullptr; }
    bool eof() const { return !m_hasRow; }
    // Moves to the next row; eof() after the last.
    void next();

    // Fields of the current row by column name (case-insensitive, like the engine's names).
    // A missing column throws; a NULL reads as 0 or empty text (see fieldIsNull).
    int64_t fieldInt64(const std::string &column) const;
    std::string fieldText(const std::string &column) const;
    bool fieldIsNull(const std::string &column) const;
    int columnCount() const;
    std::string columnName(int index) const;

private:
    void prepareAndBind();
    int columnIndex(const std::string &column) const;

    Database *m_db;
    std::string m_sql;
    std::map<std::string, std::variant<int32_t, int64_t, std::string>> m_params;
    StatementHandle m_stmt;
    bool m_hasRow = false;
};

} // namespace tulmo
