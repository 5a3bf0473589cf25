# Installs the build into a staging directory (DESTDIR) and builds a program against
# the installed tree twice, by its CMake package and by its pkg-config file; both
# programs' pictures must be alz make's, byte for byte.
#
#   cmake -DBUILD_DIR=... -DWORK=... -DPREFIX=... -DCONSUMER=... -DALZ=... -DCXX=...
#         [-DFLAGS=...] [-DPYTHON=... -DPYTHON_DIR=...] -P check_install.cmake
foreach(var BUILD_DIR WORK PREFIX CONSUMER ALZ CXX)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${ARGN}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(stage ${WORK}/stage)
set(root ${stage}${PREFIX})
set(ENV{DESTDIR} ${stage})
run("the install" ${CMAKE_COMMAND} --install ${BUILD_DIR})
unset(ENV{DESTDIR})

# What a package of the library holds.
file(GLOB_RECURSE config ${root}/*/alzuraConfig.cmake)
file(GLOB_RECURSE pc ${root}/*/alzura.pc)
file(GLOB_RECURSE shared_lib ${root}/*/libalzura.so.*.*.*)
file(GLOB_RECURSE static_lib ${root}/*/libalzura.a)
foreach(found config pc shared_lib static_lib)
  list(LENGTH ${found} count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "the install holds ${count} ${found} files: ${${found}}")
  endif()
endforeach()
get_filename_component(libdir ${shared_lib} DIRECTORY)
foreach(file ${root}/include/alzura/alzura.h ${root}/include/alzura/make/make.h
             ${root}/include/alzura/engine/stereo/line.h ${root}/include/alzura/linked/settings.h
             ${libdir}/libalzura.so)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "the install has no ${file}")
  endif()
endforeach()
find_program(READELF readelf)
if(READELF)
  run("readelf" ${READELF} -d ${shared_lib})
  if(NOT run_output MATCHES "SONAME\\)[^\n]*\\[libalzura\\.so\\.[0-9]+\\]")
    message(FATAL_ERROR "the shared library names no versioned SONAME:\n${run_output}")
  endif()
endif()

# The installed programs and the shared library carry no debug information and no
# symbol table: the build keeps them, the install strips them.
if(READELF)
  foreach(file ${root}/bin/alz ${root}/bin/alzura ${shared_lib})
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "the install has no ${file}")
    endif()
    run("readelf" ${READELF} -S -W ${file})
    if(run_output MATCHES "\\.debug_info|\\.symtab")
      message(FATAL_ERROR "the installed ${file} is not stripped")
    endif()
    file(SIZE ${file} size)
    message(STATUS "installed ${file}: ${size} bytes")
  endforeach()
endif()

set(ENV{LD_LIBRARY_PATH} ${libdir})

# By the CMake package.
run("configuring the consumer" ${CMAKE_COMMAND} -S ${CONSUMER} -B ${WORK}/cmake-build
    -DCMAKE_PREFIX_PATH=${root} -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${FLAGS}"
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF)
run("building the consumer" ${CMAKE_COMMAND} --build ${WORK}/cmake-build)
run("the consumer (CMake)" ${WORK}/cmake-build/consumer ${WORK}/depth.pgm ${WORK}/cmake.ppm)
run("the static consumer (CMake)" ${WORK}/cmake-build/consumer_static ${WORK}/depth-static.pgm ${WORK}/static.ppm)

# By pkg-config, the installed paths taken under the staging directory.
find_program(PKG_CONFIG NAMES pkgconf pkg-config REQUIRED)
get_filename_component(pc_dir ${pc} DIRECTORY)
set(ENV{PKG_CONFIG_LIBDIR} ${pc_dir})
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${stage})
run("pkg-config" ${PKG_CONFIG} --cflags --libs alzura)
string(STRIP "${run_output}" pc_flags)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
separate_arguments(extra UNIX_COMMAND "${FLAGS}")
run("building the consumer (pkg-config)" ${CXX} -std=c++20 ${extra} ${CONSUMER}/consumer.cpp -o ${WORK}/consumer-pc ${pc_flags})
run("the consumer (pkg-config)" ${WORK}/consumer-pc ${WORK}/depth-pc.pgm ${WORK}/pc.ppm)

run("alz make" ${ALZ} make -q ${WORK}/depth.pgm -o ${WORK}/alz.ppm --method classic --period 80 --depth 16 --seed 3)
# alz's PPM carries its text in comment lines after "P6\n"; the rest is the picture.
file(READ ${WORK}/alz.ppm alz_start LIMIT 3 HEX)
file(SIZE ${WORK}/alz.ppm alz_size)
file(SIZE ${WORK}/cmake.ppm consumer_size)
math(EXPR comments "${alz_size} - ${consumer_size}")
file(READ ${WORK}/alz.ppm alz_comments OFFSET 3 LIMIT ${comments})
if(NOT alz_start STREQUAL "50360a" OR (comments GREATER 0 AND NOT alz_comments MATCHES "^(#[^\n]*\n)+$"))
  message(FATAL_ERROR "alz make's PPM does not start with P6 and its comments")
endif()
math(EXPR picture_at "3 + ${comments}")
file(READ ${WORK}/alz.ppm alz_picture OFFSET ${picture_at} HEX)
foreach(made cmake static pc)
  file(READ ${WORK}/${made}.ppm made_start LIMIT 3 HEX)
  file(READ ${WORK}/${made}.ppm made_picture OFFSET 3 HEX)
  set(differ 0)
  if(NOT made_start STREQUAL alz_start OR NOT made_picture STREQUAL alz_picture)
    set(differ 1)
  endif()
  if(differ)
    message(FATAL_ERROR "the ${made} consumer's picture differs from alz make's")
  endif()
endforeach()
# The Python module, where the interpreter finds it under the prefix.
if(PYTHON)
  set(ENV{PYTHONPATH} ${root}/${PYTHON_DIR})
  run("importing the installed module" ${PYTHON} -c "print(__import__('alzura').__file__)")
  string(FIND "${run_output}" "${root}/${PYTHON_DIR}/alzura." at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "Python imports alzura from ${run_output}, not from the install")
  endif()
endif()
message(STATUS "installed library: CMake package, static library and pkg-config consumers agree with alz make")
