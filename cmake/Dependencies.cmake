# Finds the libraries the program stands on and gives each one imported target.
if(WIN32)
  # Static libraries only, never a DLL's import library (.dll.a): the program must need no DLL
  # that Windows does not ship. Set here, as the platform's own setting comes after a toolchain file.
  set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
  # Debug information as DWARF 4, which Wine's dbghelp reads (not GCC 12's default 5), so that
  # a stack names functions. (-gdwarf-4 alone would turn it on also in Release builds.)
  add_compile_options($<$<AND:$<COMPILE_LANGUAGE:C,CXX>,$<CONFIG:Debug,RelWithDebInfo>>:-gdwarf-4>)
endif()
find_package(Threads REQUIRED)
if(WIN32)
  # Windows has no iconv: the platform layer converts through the system's code pages, behind
  # an iconv.h of its own (the code pages the decoder asks for are Windows' own).
  add_library(Iconv::Iconv INTERFACE IMPORTED)
  target_include_directories(Iconv::Iconv INTERFACE "${CMAKE_CURRENT_LIST_DIR}/../src/plataforma/win32")
else()
  find_package(Iconv REQUIRED)
endif()

# OpenCV: the QR detector must decode. 4.9 and later decode on their own; older releases only
# when built with quirc (Debian 12's 4.6 is not, and decodes nothing).
find_package(OpenCV REQUIRED COMPONENTS core imgproc imgcodecs objdetect)
set(_cv_decodes FALSE)
if(OpenCV_VERSION VERSION_GREATER_EQUAL 4.9)
  set(_cv_decodes TRUE)
else()
  foreach(dir IN LISTS OpenCV_INCLUDE_DIRS)
    if(EXISTS "${dir}/opencv2/cvconfig.h")
      file(STRINGS "${dir}/opencv2/cvconfig.h" _quirc REGEX "^#define HAVE_QUIRC")
      if(_quirc)
        set(_cv_decodes TRUE)
      endif()
    endif()
  endforeach()
endif()
if(NOT _cv_decodes)
  message(FATAL_ERROR
    "O OpenCV ${OpenCV_VERSION} encontrado em ${OpenCV_DIR} nao decodifica QR codes "
    "(versao anterior a 4.9 compilada sem quirc). Use scripts/test ou scripts/run, que "
    "compilam um OpenCV adequado, ou passe -DOpenCV_DIR=<pasta de um OpenCV >= 4.9>.")
endif()
message(STATUS "OpenCV ${OpenCV_VERSION} com decodificador de QR: ${OpenCV_DIR}")
add_library(extrator::opencv INTERFACE IMPORTED)
target_link_libraries(extrator::opencv INTERFACE opencv_core opencv_imgproc opencv_imgcodecs opencv_objdetect)
target_include_directories(extrator::opencv INTERFACE ${OpenCV_INCLUDE_DIRS})

if(WIN32)
  # The cross-built MuPDF (scripts/windows) carries its third-party libraries in
  # libmupdf-third; it reads JPEG and zlib from the libraries OpenCV and wxWidgets use too.
  find_path(MUPDF_INCLUDE_DIR mupdf/fitz.h REQUIRED)
  find_library(MUPDF_LIBRARY NAMES mupdf REQUIRED)
  find_library(MUPDF_THIRD_LIBRARY NAMES mupdf-third REQUIRED)
  find_library(JPEG_LIBRARY NAMES jpeg REQUIRED)
  find_path(JPEG_INCLUDE_DIR jpeglib.h REQUIRED)
  find_library(ZLIB_LIBRARY NAMES z REQUIRED)
  add_library(extrator::mupdf INTERFACE IMPORTED)
  target_include_directories(extrator::mupdf INTERFACE ${MUPDF_INCLUDE_DIR} ${JPEG_INCLUDE_DIR})
  target_link_libraries(extrator::mupdf INTERFACE ${MUPDF_LIBRARY} ${MUPDF_THIRD_LIBRARY}
    ${JPEG_LIBRARY} ${ZLIB_LIBRARY})
else()
# MuPDF: Debian's package declares none of its dependencies, so they are named here.
find_path(MUPDF_INCLUDE_DIR mupdf/fitz.h REQUIRED)
find_library(MUPDF_LIBRARY NAMES mupdf REQUIRED)
find_library(MUPDF_THIRD_LIBRARY NAMES mupdf-third)
find_package(PkgConfig REQUIRED)
pkg_check_modules(MUPDF_DEPS REQUIRED IMPORTED_TARGET freetype2 harfbuzz libopenjp2 zlib)
find_library(JBIG2DEC_LIBRARY NAMES jbig2dec REQUIRED)
find_library(JPEG_LIBRARY NAMES jpeg REQUIRED)
find_library(MUJS_LIBRARY NAMES mujs REQUIRED)
find_library(GUMBO_LIBRARY NAMES gumbo REQUIRED)
add_library(extrator::mupdf INTERFACE IMPORTED)
target_include_directories(extrator::mupdf INTERFACE ${MUPDF_INCLUDE_DIR})
target_link_libraries(extrator::mupdf INTERFACE ${MUPDF_LIBRARY})
if(MUPDF_THIRD_LIBRARY)
  target_link_libraries(extrator::mupdf INTERFACE ${MUPDF_THIRD_LIBRARY})
endif()
target_link_libraries(extrator::mupdf INTERFACE PkgConfig::MUPDF_DEPS ${JBIG2DEC_LIBRARY}
  ${JPEG_LIBRARY} ${MUJS_LIBRARY} ${GUMBO_LIBRARY} m)
endif()

# wxWidgets 3.2 for the window.
if(WIN32)
  # The static cross-built wxWidgets answers through its own wx-config; its include folders
  # and definitions also serve the resource compiler (wx.rc, the manifest).
  find_program(wxWidgets_CONFIG_EXECUTABLE wx-config REQUIRED)
  execute_process(COMMAND ${wxWidgets_CONFIG_EXECUTABLE} --static --cxxflags core,base
                  OUTPUT_VARIABLE _wx_cxxflags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${wxWidgets_CONFIG_EXECUTABLE} --static --libs core,base
                  OUTPUT_VARIABLE _wx_libs OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(_wx_cxxflags UNIX_COMMAND "${_wx_cxxflags}")
  separate_arguments(_wx_libs UNIX_COMMAND "${_wx_libs}")
  add_library(extrator::wx INTERFACE IMPORTED)
  foreach(flag IN LISTS _wx_cxxflags)
    if(flag MATCHES "^-I(.*)")
      target_include_directories(extrator::wx INTERFACE "${CMAKE_MATCH_1}")
    elseif(flag MATCHES "^-D(.*)")
      target_compile_definitions(extrator::wx INTERFACE "${CMAKE_MATCH_1}")
    else()
      target_compile_options(extrator::wx INTERFACE "$<$<COMPILE_LANGUAGE:CXX>:${flag}>")
    endif()
  endforeach()
  # The subsystem is the executable's own choice (add_executable WIN32), not the library's.
  list(REMOVE_ITEM _wx_libs -mwindows -Wl,--subsystem,windows)
  target_link_libraries(extrator::wx INTERFACE ${_wx_libs})
else()
find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base)
add_library(extrator::wx INTERFACE IMPORTED)
include(${wxWidgets_USE_FILE})
target_include_directories(extrator::wx INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(extrator::wx INTERFACE ${wxWidgets_DEFINITIONS})
target_compile_options(extrator::wx INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(extrator::wx INTERFACE ${wxWidgets_LIBRARIES})
endif()

# Call stacks for the diagnostic text of a failure.
add_library(extrator::stacktrace INTERFACE IMPORTED)
if(WIN32)
  # Boost's headers only (demangling); the stack is read with the system's own calls, and every
  # throw passes through the platform layer first, as __cxa_throw cannot be interposed at run
  # time in a static Windows program.
  find_path(BOOST_INCLUDE_DIR boost/core/demangle.hpp REQUIRED)
  target_include_directories(extrator::stacktrace INTERFACE ${BOOST_INCLUDE_DIR})
  target_link_libraries(extrator::stacktrace INTERFACE dbghelp)
  # -u pulls the wrapper from the static library also into a program none of whose own objects
  # throws before libstdc++ is read.
  target_link_options(extrator::stacktrace INTERFACE -Wl,--wrap=__cxa_throw -Wl,-u,__wrap___cxa_throw)
else()
  find_package(Boost 1.74 REQUIRED)
  target_include_directories(extrator::stacktrace INTERFACE ${Boost_INCLUDE_DIRS})
  # GCC ships libbacktrace beside its own runtime, outside the linker's usual folders.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libbacktrace.a
                  OUTPUT_VARIABLE _gcc_backtrace OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  get_filename_component(_gcc_backtrace_dir "${_gcc_backtrace}" DIRECTORY)
  find_library(BACKTRACE_LIBRARY NAMES backtrace HINTS "${_gcc_backtrace_dir}")
  find_path(BACKTRACE_INCLUDE_DIR backtrace.h HINTS "${_gcc_backtrace_dir}/include")
  if(BACKTRACE_LIBRARY AND BACKTRACE_INCLUDE_DIR)
    target_compile_definitions(extrator::stacktrace INTERFACE BOOST_STACKTRACE_USE_BACKTRACE)
    target_include_directories(extrator::stacktrace INTERFACE ${BACKTRACE_INCLUDE_DIR})
    target_link_libraries(extrator::stacktrace INTERFACE ${BACKTRACE_LIBRARY})
  else()
    # Without libbacktrace the stack names functions through addr2line, when installed.
    target_compile_definitions(extrator::stacktrace INTERFACE BOOST_STACKTRACE_USE_ADDR2LINE)
  endif()
  target_link_libraries(extrator::stacktrace INTERFACE ${CMAKE_DL_LIBS})
endif()
