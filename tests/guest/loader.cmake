# The loader's fixture: every relocation type the host applies, the supplied data objects in a
# known order, and constructors.
add_guest_library(loader_links
  ARM ${CMAKE_CURRENT_LIST_DIR}/loader/data_objects.S ${CMAKE_CURRENT_LIST_DIR}/loader/links.c
  LDFLAGS -Wl,-z,nocombreloc)
