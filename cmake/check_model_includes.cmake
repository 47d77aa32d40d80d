# Fails when model code includes a header of Qt Gui, Widgets or the modules
# built on them:
#   cmake -DSOURCE_DIR=<src> -DQT_GUI_HEADERS=<dir>|<dir>... -P check_model_includes.cmake
# Model code is every *.h and *.cpp directly in a folder of SOURCE_DIR (their
# ui/ and main/ subfolders are not model code); QT_GUI_HEADERS holds the header
# folders of the forbidden modules (.../QtGui, .../QtWidgets, ...).
string(REPLACE "|" ";" forbidden "${QT_GUI_HEADERS}")
file(GLOB files ${SOURCE_DIR}/*/*.h ${SOURCE_DIR}/*/*.cpp)
set(found "")
foreach(file IN LISTS files)
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]Q")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*$" "\\1" header "${line}")
    foreach(dir IN LISTS forbidden)
      cmake_path(GET dir FILENAME module)
      if(header STREQUAL module OR header MATCHES "^${module}/" OR EXISTS ${dir}/${header})
        file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
        list(APPEND found "  ${name}: <${header}> (${module})")
        break()
      endif()
    endforeach()
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n" found)
  message(FATAL_ERROR "Model code includes Qt Gui or Widgets headers:\n${found}\n"
                      "Such code belongs in the folder's ui/ library.")
endif()
