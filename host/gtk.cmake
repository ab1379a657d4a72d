# The GTK3 window backend.
target_sources(ZembraFunctions PRIVATE gtk.cpp)
target_link_libraries(ZembraFunctions PUBLIC PkgConfig::GTK3)
