# What every target of the browser build compiles and links with (emscripten).
#
# The programs wait for keys and for the pace inside deep C++ calls, while the page must go on
# serving its events: ASYNCIFY unwinds them to the browser and back. Failures are C++ exceptions,
# which emscripten leaves out unless asked.
target_compile_options(mirval_options INTERFACE -fexceptions)
target_link_options(mirval_options INTERFACE -fexceptions)
# emscripten's optimising link runs its JavaScript tools under node, which finds Debian's acorn
# only with NODE_PATH; set for the link, so that a plain cmake --build works.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
