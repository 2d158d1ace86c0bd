// Names of the top-level nodes of the game's databases.
#pragma once

namespace glimora {

struct DbContants {
  // Regional databases: user_data/<user id>/<record key>, the player's user record.
  static constexpr const char* USER_DATA = "user_data";
  // The default database: db_map/<4-character geohash>/<any>/{"db": address}, the regional
  // database of each cell.
  static constexpr const char* DATABASE_MAPPING = "db_map";
};

}  // namespace glimora
