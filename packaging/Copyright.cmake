# Writes the package's copyright file: our notice, then for each Debian package that a
# carried file comes from, the files taken from it and the package's own copyright file.
# Run with cmake -P:
#   -DDPKG_QUERY=dpkg-query -DCARRIED=<path|path...> -DNAMES=<name|name...>
#   -DNOTICE=<file> -DOUTPUT=<file>
# NAMES are the carried files' names (the libraries' sonames), in the order of CARRIED.
cmake_minimum_required(VERSION 3.20)

# The package that installed a file. A merged /usr has each file under two names, and dpkg
# knows the one the package shipped: try both.
function(OwningPackage path out)
  set(candidates "${path}")
  if(path MATCHES "^/usr(/.*)$")
    list(APPEND candidates "${CMAKE_MATCH_1}")
  else()
    list(APPEND candidates "/usr${path}")
  endif()
  foreach(candidate IN LISTS candidates)
    execute_process(COMMAND "${DPKG_QUERY}" -S "${candidate}"
                    OUTPUT_VARIABLE found RESULT_VARIABLE result ERROR_QUIET)
    if(result EQUAL 0 AND found MATCHES "^([^:,]+)(:[^:]+)?: ")
      set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "No Debian package owns ${path}; cannot name its copyright")
endfunction()

string(REPLACE "|" ";" carried "${CARRIED}")
string(REPLACE "|" ";" names "${NAMES}")
set(packages)
foreach(path name IN ZIP_LISTS carried names)
  OwningPackage("${path}" package)
  if(NOT package IN_LIST packages)
    list(APPEND packages "${package}")
    set(files_of_${package})
  endif()
  list(APPEND files_of_${package} "${name}")
endforeach()

file(READ "${NOTICE}" text)
foreach(package IN LISTS packages)
  set(source "/usr/share/doc/${package}/copyright")
  if(NOT EXISTS "${source}")
    message(FATAL_ERROR "The package ${package} has no ${source}")
  endif()
  file(READ "${source}" package_copyright)
  list(JOIN files_of_${package} ", " names)
  string(APPEND text "\n\n"
         "------------------------------------------------------------------------------\n"
         "Debian package ${package} (carried: ${names})\n"
         "From ${source}:\n"
         "------------------------------------------------------------------------------\n\n"
         "${package_copyright}")
endforeach()
file(WRITE "${OUTPUT}" "${text}")
