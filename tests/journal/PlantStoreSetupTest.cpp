#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "journal/Libpq.h"
#include "journal/PlantStore.h"

namespace telk {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(PlantStoreSetup, AMissingLibpqIsNamed) {
    try {
        PlantStore store("host=plant-db", "libtelk-no-such-libpq.so.5");
        FAIL() << "a store without libpq was opened";
    } catch (const PlantStoreSetupError& error) {
        EXPECT_THAT(error.what(), HasSubstr("libtelk-no-such-libpq.so.5"));
    }
}

// The checks below are libpq's own reading of the string; a Windows build runs them where
// libpq.dll is beside the tests.
bool LibpqPresent() {
    try {
        Libpq::Load();
        return true;
    } catch (const LibpqMissing&) {
#ifdef _WIN32
        return false;
#else
        throw;  // Linux test machines have libpq5 (scripts/setup.sh installs postgresql)
#endif
    }
}

TEST(PlantStoreSetup, APasswordInTheConnectionStringIsRefusedWithoutShowingIt) {
    if (!LibpqPresent()) GTEST_SKIP() << kLibpqName << " is not installed here";
    for (const char* connection :
         {"host=plant-db password=s3cretpw", "host=plant-db password = 's3cretpw x'",
          "postgresql://station:s3cretpw@plant-db/telk",
          "postgresql://plant-db/telk?password=s3cretpw"}) {
        try {
            PlantStore store(connection);
            ADD_FAILURE() << connection << " was taken";
        } catch (const PlantStoreSetupError& error) {
            EXPECT_THAT(error.what(), AllOf(HasSubstr("password file"), HasSubstr("PGPASSFILE"),
                                            Not(HasSubstr("s3cretpw"))))
                << connection;
        }
    }
}

TEST(PlantStoreSetup, WhereNamesServerDatabaseAndUserOnly) {
    if (!LibpqPresent()) GTEST_SKIP() << kLibpqName << " is not installed here";
    EXPECT_EQ(PlantStore("postgresql://station@plant-db:5433/telk?sslmode=require").Where(),
              "host=plant-db port=5433 dbname=telk user=station");
    EXPECT_EQ(PlantStore("dbname=telk passfile=/etc/telk/pgpass").Where(), "dbname=telk");
    EXPECT_EQ(PlantStore("").Where(), "libpq's default server");
}

TEST(PlantStoreSetup, AStringLibpqCannotReadIsRefused) {
    if (!LibpqPresent()) GTEST_SKIP() << kLibpqName << " is not installed here";
    EXPECT_THROW(PlantStore("host=plant-db dbname"), PlantStoreSetupError);
    EXPECT_THROW(PlantStore("host=plant-db colour=blue"), PlantStoreSetupError);
}

TEST(PlantStoreSetup, AServerThatIsNotThereIsAFailureNamingWhere) {
    if (!LibpqPresent()) GTEST_SKIP() << kLibpqName << " is not installed here";
    // Port 1 on this machine: nothing listens there, so the refusal is immediate.
    PlantStore store("host=127.0.0.1 port=1 dbname=telk user=station");
    try {
        store.CreateSchema();
        FAIL() << "a store with no server was reached";
    } catch (const PlantStoreFailure& failure) {
        EXPECT_THAT(failure.what(), AllOf(HasSubstr("cannot be reached"),
                                          HasSubstr("host=127.0.0.1 port=1 dbname=telk")));
    }
}

}  // namespace
}  // namespace telk
