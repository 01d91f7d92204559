// A job store provisioned from the shipped schema in its own temporary folder.
#pragma once

#include "jobs/store/data_module.h"

#include <string>

namespace tulmo::test {

// The shipped schema's absolute path in the source tree.
std::string SchemaSqlPath();

class TempStore {
public:
    TempStore();
    ~TempStore();

    TDataModule1 store;
    const std::string &path() const { return m_path; }
    const std::string &dir() const { return m_dir; }

    // Runs SQL on the store's connection (fixtures).
    void exec(const std::string &sql) { store.UniConnection1.exec(sql); }
    // The first column of the first row, as an integer (-1 when there is no row).
    int64_t queryInt(const std::string &sql);
    // The disk is full from now on: a print record (which needs room in the file) fails as it
    // would, with the engine's own "database or disk is full".
    void fillDisk();
    void freeDisk() { exec("PRAGMA max_page_count = 1073741823"); }

private:
    std::string m_dir;
    std::string m_path;
};

} // namespace tulmo::test
