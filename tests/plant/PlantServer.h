#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "journal/Libpq.h"
#include "journal/PlantStore.h"
#include "support/PlantStoreConfigured.h"
#include "support/ScopedProcess.h"
#include "support/TempFolder.h"

namespace telk::testing {

/// The PostgreSQL server that the ctest fixture started (tests/plant/plant-server): where it
/// is, and the means to stop and start it again.
class PlantServer {
public:
    static std::filesystem::path Folder() {
        std::ifstream state(TELK_PLANT_SERVER_STATE);
        std::string folder;
        std::getline(state, folder);
        if (folder.empty())
            throw std::runtime_error(std::string(TELK_PLANT_SERVER_STATE) +
                                     " names no server: run the plant tests through ctest, "
                                     "which starts their server");
        return folder;
    }

    /// The connection string of the station role; it holds no password.
    static std::string Connection() {
        std::string line = ReadBytes(Folder() / "connection");
        while (!line.empty() && line.back() == '\n') line.pop_back();
        return line;
    }

    /// The station role's password, as libpq's password file holds it.
    static std::string Password() { return PasswordIn("pgpass"); }
    /// The wrong password of the other password file.
    static std::string WrongPassword() { return PasswordIn("wrong-pgpass"); }

    static void Pause() { Control("pause"); }
    static void Resume() { Control("resume"); }

private:
    static std::string PasswordIn(const char* file) {
        std::string line = ReadBytes(Folder() / file);
        while (!line.empty() && line.back() == '\n') line.pop_back();
        return line.substr(line.rfind(':') + 1);
    }

    static void Control(const char* command) {
        const std::string line =
            std::string(TELK_PLANT_SERVER_SCRIPT) + " " + command + " " + TELK_PLANT_SERVER_STATE;
        if (std::system(line.c_str()) != 0) throw std::runtime_error(line + " failed");
    }
};

/// Each test starts with the store configured for the command line, libpq's password file in
/// place, and no tables: the tests share one server and one database.
class PlantTest : public ::testing::Test {
protected:
    PlantTest()
        : m_passFile("PGPASSFILE", (PlantServer::Folder() / "pgpass").string()),
          m_password("PGPASSWORD", std::nullopt),
          m_store(PlantServer::Connection()) {}

    void SetUp() override {
        Admin().Exec("DROP TABLE IF EXISTS telk_nonvol_writes");
        Admin().Exec("DROP TABLE IF EXISTS telk_nonvol_claims");
    }

    /// A connection of the tests' own, to look at the table directly.
    PgConnection& Admin() {
        if (!m_admin)
            m_admin = std::make_unique<PgConnection>(Libpq::Load(), PlantServer::Connection());
        return *m_admin;
    }

    /// The number of rows of the table that `where` selects.
    long Rows(const std::string& where = "true") {
        const PgRows rows = Admin().Exec("SELECT count(*) FROM telk_nonvol_writes WHERE " + where);
        return std::stol(rows.rows.at(0).at(0).value());
    }

    ScopedEnvironment m_passFile;
    ScopedEnvironment m_password;
    PlantStoreConfigured m_store;
    std::unique_ptr<PgConnection> m_admin;
};

}  // namespace telk::testing
