# fuzz_firmware: CFirmFile::Load and the package walk. Seeded with the small
# images and packages, sound and broken, that `mkfwpkg seeds` writes.
set(firmware_seed_stamp ${CMAKE_CURRENT_BINARY_DIR}/corpus/fuzz_firmware.seeds.stamp)
add_custom_command(
  OUTPUT ${firmware_seed_stamp}
  COMMAND mkfwpkg seeds ${CMAKE_CURRENT_BINARY_DIR}/corpus/fuzz_firmware
  COMMAND ${CMAKE_COMMAND} -E touch ${firmware_seed_stamp}
  DEPENDS mkfwpkg
  COMMENT "Writing the seed corpus of fuzz_firmware")
add_custom_target(fuzz_firmware_seeds DEPENDS ${firmware_seed_stamp})

oskiva_add_fuzzer(firmware
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_firmware.cpp
  LIBS oskiva_firmware
  SEED_TARGET fuzz_firmware_seeds)
