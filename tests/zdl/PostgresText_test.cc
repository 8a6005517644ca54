// The text handling of the shared back end that needs no server: placeholders, LIKE, which
// table a statement writes, which locations select the back end, and change announcements.
#include <gtest/gtest.h>

#include "zdl/postgresql/PgChangeListener.h"
#include "zdl/postgresql/PgConnection.h"

namespace zeb::zdl {
namespace {

TEST(PostgresTextTest, PlaceholdersAreNumberedOutsideQuotes) {
  struct Case {
    const char* sql;
    const char* expected;
    int count;
  } cases[] = {
      {"SELECT * FROM t WHERE a = ? AND b = ?", "SELECT * FROM t WHERE a = $1 AND b = $2", 2},
      {"SELECT '?', \"c?\" FROM t WHERE a = ?", "SELECT '?', \"c?\" FROM t WHERE a = $1", 1},
      {"SELECT 'it''s ?' FROM t WHERE a=?", "SELECT 'it''s ?' FROM t WHERE a=$1", 1},
      {"SELECT 1", "SELECT 1", 0},
      // LIKE ignores the case of ASCII letters and has no escape character, as on the embedded
      // back end; a statement's own ESCAPE is kept.
      {"SELECT * FROM t WHERE Name LIKE ? ORDER BY Name", "SELECT * FROM t WHERE Name ILIKE $1 ESCAPE '' ORDER BY Name",
       1},
      {"SELECT * FROM t WHERE a = ? AND Name not like ?", "SELECT * FROM t WHERE a = $1 AND Name not ILIKE $2 ESCAPE ''",
       2},
      {"SELECT * FROM t WHERE Name LIKE ? ESCAPE '!'", "SELECT * FROM t WHERE Name ILIKE $1 ESCAPE '!'", 1},
      {"SELECT * FROM t WHERE Name LIKE 'a%'", "SELECT * FROM t WHERE Name ILIKE 'a%'", 0},
      {"SELECT * FROM t WHERE Name LIKE ? || '%'", "SELECT * FROM t WHERE Name ILIKE $1 || '%'", 1},
      {"SELECT * FROM t WHERE (Name LIKE ?)", "SELECT * FROM t WHERE (Name ILIKE $1 ESCAPE '')", 1},
      {"SELECT isLike, LIKEly FROM t WHERE x = 'LIKE ?'", "SELECT isLike, LIKEly FROM t WHERE x = 'LIKE ?'", 0},
  };
  for (const Case& c : cases) {
    int count = -1;
    EXPECT_EQ(c.expected, NumberPlaceholders(c.sql, &count)) << c.sql;
    EXPECT_EQ(c.count, count) << c.sql;
  }
}

TEST(PostgresTextTest, WrittenTableIsFoundInWritingStatementsOnly) {
  struct Case {
    const char* sql;
    const char* table;
  } cases[] = {
      {"INSERT INTO RoutePartition (pkid, Name) VALUES (?, ?)", "routepartition"},
      {"  insert into callingSearchSpaceMember (pkid) VALUES (?)", "callingsearchspacemember"},
      {"UPDATE Device SET Name = ? WHERE pkid = ?", "device"},
      {"DELETE FROM NumPlan WHERE pkid = ?", "numplan"},
      {"SELECT * FROM Device", ""},
      {"CREATE TABLE T (a TEXT)", ""},
      {"UPDATEX SET a = 1", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.table, WrittenTable(c.sql)) << c.sql;
}

TEST(PostgresTextTest, LocationsSelectTheBackEnd) {
  for (const char* shared : {"postgresql://zeb@127.0.0.1:5432/zeb", "postgres://db.example/zeb",
                             "host=127.0.0.1 port=5432 dbname=zeb", "dbname = zeb", "service=zeb"}) {
    EXPECT_TRUE(IsPostgresLocation(shared)) << shared;
  }
  for (const char* file : {"zeb.db", "/var/lib/zeb/zeb.db", "./postgresql://x", "data=1.db", "", "=x"}) {
    EXPECT_FALSE(IsPostgresLocation(file)) << file;
  }
}

TEST(PostgresTextTest, DisplayNamesLeaveOutThePassword) {
  const std::string uri = PostgresDisplayName("postgresql://zeb:s3cret@db.example:6543/cluster");
  EXPECT_EQ(std::string::npos, uri.find("s3cret")) << uri;
  EXPECT_NE(std::string::npos, uri.find("host=db.example")) << uri;
  EXPECT_NE(std::string::npos, uri.find("dbname=cluster")) << uri;
  const std::string keywords = PostgresDisplayName("host=h password=s3cret dbname=d");
  EXPECT_EQ(std::string::npos, keywords.find("s3cret")) << keywords;
}

TEST(PostgresTextTest, AnnouncementsCarryTokenAndTables) {
  std::string token;
  std::vector<std::string> tables;
  ASSERT_TRUE(PgChangeListener::ParsePayload("{AB-12} routepartition,typemodel", &token, &tables));
  EXPECT_EQ("{AB-12}", token);
  EXPECT_EQ((std::vector<std::string>{"routepartition", "typemodel"}), tables);
  ASSERT_TRUE(PgChangeListener::ParsePayload("t1 ", &token, &tables));
  EXPECT_EQ("t1", token);
  EXPECT_TRUE(tables.empty());
  EXPECT_FALSE(PgChangeListener::ParsePayload("no-blank", &token, &tables));
  EXPECT_FALSE(PgChangeListener::ParsePayload(" table", &token, &tables));
}

}  // namespace
}  // namespace zeb::zdl
