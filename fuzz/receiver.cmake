# fuzz_receiver: arbitrary frame sequences from the device, through the
# transport interface, into a channel's receiver while requests wait for
# replies. Seeded with a few hand-made sequences (fuzz/seeds/receiver).
oskiva_add_fuzzer(receiver
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_receiver.cpp
  LIBS oskiva_devicelib
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/seeds/receiver)
