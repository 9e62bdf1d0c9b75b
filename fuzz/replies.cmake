# fuzz_replies: untrusted replies into the raw request and the requests that
# copy a caller-sized count into a caller buffer, over a scripted transport.
oskiva_add_fuzzer(replies
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_replies.cpp
          ${PROJECT_SOURCE_DIR}/devicelib/commands/tests/ScriptedRig.cpp
  LIBS oskiva_devicelib)
