// Base ids of the program's texts (the English form; see LanguageOffset for
// the others).
#pragma once

namespace oskiva {

inline constexpr int TEXT_ABOUT_MENU = 501;          // entry that opens the About box
inline constexpr int TEXT_CAPTION_PART1 = 502;       // the application caption, in three parts
inline constexpr int TEXT_CAPTION_PART2 = 503;
inline constexpr int TEXT_CAPTION_PART3 = 504;
inline constexpr int TEXT_PROGRESS_CAPTION = 505;
inline constexpr int TEXT_LICENCE_CAPTION = 506;
inline constexpr int TEXT_ABOUT_CAPTION = 507;
inline constexpr int TEXT_OK = 599;
inline constexpr int TEXT_CLOSE = 600;
inline constexpr int TEXT_CANCEL = 601;
inline constexpr int TEXT_LICENCE_ACCEPT = 602;
inline constexpr int TEXT_LICENCE_DECLINE = 603;
inline constexpr int TEXT_HEADING = 604;
inline constexpr int TEXT_CURRENT_VERSION = 605;
inline constexpr int TEXT_UPDATED_VERSION = 606;
inline constexpr int TEXT_START = 607;
inline constexpr int TEXT_READY_TO_START = 4000;
inline constexpr int TEXT_CONNECT_DEVICE = 4001;
inline constexpr int TEXT_DO_NOT_DISCONNECT = 4002;
inline constexpr int TEXT_NO_UPDATE_NEEDED = 4003;
inline constexpr int TEXT_UPDATING = 4004;
inline constexpr int TEXT_UPDATE_SUCCEEDED = 4005;
inline constexpr int TEXT_UPDATE_FAILED = 4006;
inline constexpr int TEXT_ALREADY_RUNNING = 5000;
inline constexpr int TEXT_DEVICE_NOT_FOUND = 5001;
inline constexpr int TEXT_PACKAGE_UNUSABLE = 5002;

}  // namespace oskiva
