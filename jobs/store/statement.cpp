/*
 * Implements Statement as recorded SQL text plus named parameters that become a live engine
 * statement only when execute() or open() runs. Both go through prepareAndBind, which prepares a
 * fresh statement and binds every recorded parameter each time. open() and next() keep the
 * statement and track whether a current row exists, and the field readers look columns up by name
 * on that statement. Engine failures are raised as SqliteFailure built from the connection's error
 * state.
 */
#include "jobs/store/sqlite_db.h"
#include "jobs/store/sqlite_error.h"
#include "jobs/store/statement_handle.h"

#include <sqlite3.h>

#include <type_traits>

namespace tulmo {

Statement::~Statement()
{
    close();
}

void Statement::close()
{
    m_stmt.reset();
    m_hasRow = false;
    // Unlike setSql, close also drops the parameters, so a statement reused after close starts
    // with none bound.
    m_params.clear();
}

void Statement::setSql(std::string sql)
{
    // A new text invalidates a cursor of the old one; the parameters set so far stay.
    m_stmt.reset();
    m_hasRow = false;
    m_sql = std::move(sql);
}

void Statement::bindInt32(const std::string &name, int32_t value)
{
    // Binding a name again replaces its value and type; the last call wins.
    m_params[name] = value;
}
void Statement::bindInt64(const std::string &name, int64_t value)
{
    m_params[name] = value;
}
void Statement::bindText(const std::string &name, const std::string &value)
{
    m_params[name] = value;
}

void Statement::prepareAndBind()
{
    // Any cursor left by an earlier open() is finalized before the new prepare.
    m_stmt.reset();
    m_hasRow = false;
    sqlite3 *db = m_db->handle();
    if (!db)
        throw StoreError("Database is not open");

    sqlite3_stmt *raw = nullptr;
    const int prepared = sqlite3_prepare_v2(db, m_sql.c_str(), static_cast<int>(m_sql.size()), &raw, nullptr);
    // Handed to the owner before rc is checked, so a statement is finalized even when prepare
    // fails.
    m_stmt.reset(raw);
    if (prepared != SQLITE_OK)
        throw SqliteError(db);
    if (!m_stmt) // the text held no statement (blank or only a comment)
        throw StoreError("Statement has no SQL");
    sqlite3_stmt *stmt = m_stmt.get();

    // Each recorded name must exist in the SQL as ":name". Parameters kept across setSql therefore
    // throw when the new text lacks that name, which is why CountFor closes first.
    for (const auto &[name, value] : m_params) {
        const int index = sqlite3_bind_parameter_index(stmt, (":" + name).c_str());
        if (index == 0)
            throw StoreError("Parameter '" + name + "' not found");
        const int rc = std::visit(
            [&](const auto &v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, int32_t>)
                    return sqlite3_bind_int(stmt, index, v);
                else if constexpr (std::is_same_v<T, int64_t>)
                    return sqlite3_bind_int64(stmt, index, v);
                else
                    return sqlite3_bind_text(stmt, index, v.data(), static_cast<int>(v.size()),
                                             SQLITE_TRANSIENT);
            },
            value);
        if (rc != SQLITE_OK)
            throw SqliteError(db);
    }
}

void Statement::execute()
{
    prepareAndBind();
    int rc;
    while ((rc = sqlite3_step(m_stmt.get())) == SQLITE_ROW) {
    }
    // Nothing to read afterwards; releasing the statement at once keeps no read lock or
    // cursor alive longer than needed.
    if (rc != SQLITE_DONE) {
        // The error text is read before the statement is finalized, so it belongs to the failed
        // step.
        SqliteFailure error = SqliteError(m_db->handle());
        m_stmt.reset();
        throw error;
    }
    m_stmt.reset();
}

void Statement::open()
{
    prepareAndBind();
    next();
}

void Statement::next()
{
    // A closed or never-opened statement simply reads as eof.
    if (!m_stmt) {
        m_hasRow = false;
        return;
    }
    const int rc = sqlite3_step(m_stmt.get());
    if (rc == SQLITE_ROW) {
        m_hasRow = true;
        return;
    }
    m_hasRow = false;
    if (rc != SQLITE_DONE) {
        SqliteFailure error = SqliteError(m_db->handle());
        m_stmt.reset();
        throw error;
    }
    // At the end the cursor is reset, so it holds no read transaction while it stays open.
    sqlite3_reset(m_stmt.get());
}

int Statement::columnCount() const
{
    return m_stmt ? sqlite3_column_count(m_stmt.get()) : 0;
}

std::string Statement::columnName(int index) const
{
    if (!m_stmt || index < 0 || index >= sqlite3_column_count(m_stmt.get()))
        throw StoreError("Column index out of range");
    const char *name = sqlite3_column_name(m_stmt.get(), index);
    return name ? name : "";
}

int Statement::columnIndex(const std::string &column) const
{
    // Scans on every call; with two matching names the first wins. With no statement the count is
    // 0, so any field read throws.
    const int count = columnCount();
    for (int i = 0; i < count; ++i) {
        const char *name = sqlite3_column_name(m_stmt.get(), i);
        if (name && sqlite3_stricmp(name, column.c_str()) == 0)
            return i;
    }
    throw StoreError("Field '" + column + "' not found");
}

int64_t Statement::fieldInt64(const std::string &column) const
{
    const int index = columnIndex(column);
    return m_hasRow ? sqlite3_column_int64(m_stmt.get(), index) : 0;
}

std::string Statement::fieldText(const std::string &column) const
{
    const int index = columnIndex(column);
    if (!m_hasRow)
        return {};
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt.get(), index));
    if (!text)
        return {};
    // The length comes from sqlite3_column_bytes, read after the text, so embedded NUL bytes are
    // kept.
    return std::string(text, static_cast<size_t>(sqlite3_column_bytes(m_stmt.get(), index)));
}

bool Statement::fieldIsNull(const std::string &column) const
{
    const int index = columnIndex(column);
    // With no current row, every field counts as NULL.
    return !m_hasRow || sqlite3_column_type(m_stmt.get(), index) == SQLITE_NULL;
}

} // namespace tulmo
