# Misbehaving game libraries for the host's hardening tests, one variant per misdeed (see the
# comment at the top of hardening/game.c), each packed into a test APK with a data folder.
set(HARDENING_SOURCE ${CMAKE_CURRENT_LIST_DIR}/hardening/game.c)
foreach(variant heap_jump zero_init nested_qsort qsort_empty long_paths roots spin)
  string(TOUPPER ${variant} macro)
  add_guest_library(hard_${variant} ARM ${HARDENING_SOURCE} CFLAGS -DHARD_${macro})
  add_test_apk(hard_${variant} LIBRARY hard_${variant} DATA)
endforeach()
