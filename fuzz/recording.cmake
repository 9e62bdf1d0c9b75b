# fuzz_recording: arbitrary bytes as a recording handed to --replay, through
# the reader and into the replay's timeline, which then lists and opens.
# Seeded with the recordings the tool's tests replay.
oskiva_add_fuzzer(recording
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_recording.cpp
  LIBS oskiva_fwtool
  SEEDS ${PROJECT_SOURCE_DIR}/tools/fwtool/tests/recordings)
