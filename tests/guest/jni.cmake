# Guest code calling through the JNIEnv and JavaVM function tables: single slots, JNI-style
# scenarios and the three argument forms of the static method calls. The same sources are
# built once as ARM and once as Thumb code.
set(VQ_JNI_FIXTURE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/jni/env_calls.c
  ${CMAKE_CURRENT_LIST_DIR}/jni/static_calls.c)
add_guest_library(guest_jni_arm ARM ${VQ_JNI_FIXTURE_SOURCES} LDFLAGS -Wl,-Bsymbolic)
add_guest_library(guest_jni_thumb THUMB ${VQ_JNI_FIXTURE_SOURCES} LDFLAGS -Wl,-Bsymbolic)
