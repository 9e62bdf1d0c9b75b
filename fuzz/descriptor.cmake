# The report descriptor parser: the descriptor comes from the device.
oskiva_add_fuzzer(descriptor SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_descriptor.cpp LIBS oskiva_hidraw)
