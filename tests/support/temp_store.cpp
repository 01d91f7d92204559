#include "tests/support/temp_store.h"

#include "tests/support/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tulmo::test {

std::string SchemaSqlPath()
{
    return TULMO_SCHEMA_SQL;
}

TempStore::TempStore() : m_dir(MakeUniqueTempFolder()), m_path(m_dir + "/TulmoSrv.db")
{
    std::ifstream schemaFile(SchemaSqlPath());
    std::stringstream schema;
    schema << schemaFile.rdbuf();
    {
        // The store refuses a file without its tables, so the schema goes in first, through a
        // connection of its own, as an installer writes it.
        Database installer;
        std::ofstream(m_path).flush();
        installer.openExisting(m_path);
        installer.exec(schema.str());
    }
    store.DataModuleCreate(m_path);
}

TempStore::~TempStore()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

int64_t TempStore::queryInt(const std::string &sql)
{
    Statement query(store.UniConnection1);
    query.setSql(sql);
    query.open();
    return query.eof() ? -1 : query.fieldInt64(query.columnName(0));
}

void TempStore::fillDisk()
{
    exec("create table if not exists ballast(b)");
    exec("create trigger if not exists needs_room before insert on job_prints begin "
         "insert into ballast values(zeroblob(65536)); end");
    exec("PRAGMA max_page_count = " + std::to_string(queryInt("PRAGMA page_count")));
}

} // namespace tulmo::test
