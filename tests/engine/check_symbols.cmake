# Fails when any of the static libraries in LIBRARIES (a list) refers to a file,
# console, process or clock service: the engine computes on memory alone, so a
# front end without those services (a browser page, a fuzzer) can use it whole.
# Run as: cmake -DNM=nm -DLIBRARIES="a.a;b.a" -P check_symbols.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT NM OR NOT LIBRARIES)
  message(FATAL_ERROR "NM and LIBRARIES must be given")
endif()

# Calls of the C library and of POSIX, by exact name.
set(c_services
  fopen fdopen freopen fclose fread fwrite fflush fgetc fgets fputc fputs fprintf
  fscanf fseek ftell printf puts putchar scanf perror
  open openat creat close read write lseek pread pwrite fsync fchmod chmod stat
  lstat fstat mkstemp mkdtemp rename unlink remove rmdir mkdir umask
  isatty tcgetattr tcsetattr ioctl getenv system popen
  time clock clock_gettime gettimeofday sleep usleep nanosleep)
# C++ streams, the clock and threads, by the start of their demangled names.
set(cxx_services
  "std::cout" "std::cerr" "std::clog" "std::cin" "std::ios_base" "std::basic_ios"
  "std::basic_ostream" "std::basic_istream" "std::basic_ifstream" "std::basic_ofstream"
  "std::basic_filebuf" "std::chrono" "std::this_thread" "std::filesystem")

set(found "")
foreach(library IN LISTS LIBRARIES)
  execute_process(COMMAND ${NM} --undefined-only --demangle ${library}
    OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${library}: ${errors}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^ *U (.+)$")
      continue()
    endif()
    set(symbol "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "@.*$" "" plain "${symbol}")
    if(plain IN_LIST c_services)
      list(APPEND found "${library}: ${symbol}")
      continue()
    endif()
    foreach(prefix IN LISTS cxx_services)
      string(FIND "${symbol}" "${prefix}" at)
      if(at GREATER_EQUAL 0)
        list(APPEND found "${library}: ${symbol}")
        break()
      endif()
    endforeach()
  endforeach()
endforeach()

if(found)
  list(JOIN found "\n  " report)
  message(FATAL_ERROR "service calls found:\n  ${report}")
endif()
list(LENGTH LIBRARIES count)
message(STATUS "no file, console or clock call in ${count} libraries")
