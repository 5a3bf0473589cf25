# Installing the library `alzura` for other programs: its headers under
# include/alzura, libalzura.a and the versioned libalzura.so, a CMake package
# (find_package(alzura CONFIG) gives alzura::engine, alzura::make, alzura::linked,
# alzura::reveal and alzura::capi, all over the shared library; alzura::static is the
# static one) and a pkg-config file.
include(CMakePackageConfigHelpers)

set(ALZURA_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/alzura)
set(ALZURA_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/alzura)

# The public headers keep their paths under src/, so that "engine/stereo/line.h" and
# "make/make.h" are found the same way inside the tree and in the installed one.
foreach(dir engine make linked reveal)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/${dir} DESTINATION ${ALZURA_INSTALL_INCLUDEDIR}
    COMPONENT development FILES_MATCHING PATTERN "*.h")
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/src/capi/alzura.h DESTINATION ${ALZURA_INSTALL_INCLUDEDIR}
  COMPONENT development)

install(TARGETS alzura_static alzura_shared EXPORT alzuraTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  INCLUDES DESTINATION ${ALZURA_INSTALL_INCLUDEDIR})
install(EXPORT alzuraTargets NAMESPACE alzura:: DESTINATION ${ALZURA_INSTALL_CMAKEDIR} COMPONENT development)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/alzuraConfig.cmake.in
  ${PROJECT_BINARY_DIR}/cmake/alzuraConfig.cmake
  INSTALL_DESTINATION ${ALZURA_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cmake/alzuraConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  # Before 1.0 every minor version may change the interface.
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/cmake/alzuraConfig.cmake ${PROJECT_BINARY_DIR}/cmake/alzuraConfigVersion.cmake
  DESTINATION ${ALZURA_INSTALL_CMAKEDIR} COMPONENT development)

# pkg-config: paths relative to the prefix the .pc file is installed under.
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR})
  set(ALZURA_PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
else()
  set(ALZURA_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE ${CMAKE_INSTALL_INCLUDEDIR})
  set(ALZURA_PC_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
else()
  set(ALZURA_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/alzura.pc.in ${PROJECT_BINARY_DIR}/cmake/alzura.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/cmake/alzura.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT development)
