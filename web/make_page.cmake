# Writes the terminal page's folder (cmake -P): the page's own files, xterm.js, both programs'
# modules and their message files, each under a name that carries the start of its SHA-256, so
# that a server can let browsers keep them for good; index.html (always asked for again) names
# them, and lists the files beside each program for the worker. Nothing else is left in the
# folder: a file of an earlier build is removed.
#
#   cmake -DSOURCE=web -DXTERM=xterm-package -DWORK=scratch -DOUT=page
#         -DPROGRAMS=kelvarn,pindrel -DTRANSLATIONS=DEU,RUS -DTRANSLATION_DIR=messages
#         -P make_page.cmake
# WORK holds the stripped modules (PROGRAM.wasm) and the rewritten scripts.
cmake_minimum_required(VERSION 3.21)
string(REPLACE "," ";" programs "${PROGRAMS}")
string(REPLACE "," ";" translations "${TRANSLATIONS}")
file(MAKE_DIRECTORY ${OUT} ${WORK})
set(kept index.html)

# Copies SOURCE into the folder as STEM.HASH.EXTENSION; the name goes to RESULT.
function(place source stem extension result)
  file(SHA256 ${source} hash)
  string(SUBSTRING ${hash} 0 16 hash)
  set(name ${stem}.${hash}.${extension})
  file(COPY_FILE ${source} ${OUT}/${name} ONLY_IF_DIFFERENT)
  set(kept ${kept} ${name} PARENT_SCOPE)
  set(${result} ${name} PARENT_SCOPE)
endfunction()

# SOURCE with the text FROM (which it must hold) replaced by TO, written to the work folder.
function(rewrite source from to result)
  file(READ ${source} text)
  string(FIND "${text}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${source} does not hold ${from}")
  endif()
  string(REPLACE "${from}" "${to}" text "${text}")
  get_filename_component(name ${source} NAME)
  file(WRITE ${WORK}/${name}.new "${text}")
  file(COPY_FILE ${WORK}/${name}.new ${WORK}/${name} ONLY_IF_DIFFERENT)
  file(REMOVE ${WORK}/${name}.new)
  set(${result} ${WORK}/${name} PARENT_SCOPE)
endfunction()

# Its source map is not part of the page: the comment that names it goes.
rewrite(${XTERM}/lib/xterm.mjs "//# sourceMappingURL=xterm.mjs.map" "" xterm_source)
place(${xterm_source} xterm js xterm_js)
place(${XTERM}/css/xterm.css xterm css xterm_css)
place(${SOURCE}/page.css page css page_css)
place(${SOURCE}/wasi.js wasi js wasi_js)
rewrite(${SOURCE}/worker.js "from './wasi.js'" "from './${wasi_js}'" worker)
place(${worker} worker js worker_js)
rewrite(${SOURCE}/terminal.js "from './xterm.mjs'" "from './${xterm_js}'" terminal)
rewrite(${terminal} "import('./wasi.js')" "import('./${wasi_js}')" terminal)
place(${terminal} terminal js terminal_js)

# The files beside each program, by the names the program looks for.
set(files)
foreach(code ${translations})
  place(${TRANSLATION_DIR}/${code}.txt ${code} txt message_${code})
endforeach()
foreach(program ${programs})
  place(${WORK}/${program}.wasm ${program} wasm module)
  list(APPEND files "\"${program}.wasm\": \"${module}\"")
  foreach(code ${translations})
    list(APPEND files "\"${program}.${code}\": \"${message_${code}}\"")
  endforeach()
endforeach()
list(JOIN files ", " files)
list(TRANSFORM translations REPLACE "(.+)" "\"\\1\"" OUTPUT_VARIABLE quoted)
list(JOIN quoted ", " quoted)
set(XTERM_CSS ${xterm_css})
set(PAGE_CSS ${page_css})
set(TERMINAL_JS ${terminal_js})
set(PAGE_FILES "{\"worker\": \"${worker_js}\", \"translations\": [${quoted}], \"files\": {${files}}}")
configure_file(${SOURCE}/index.html ${OUT}/index.html @ONLY)

file(GLOB present RELATIVE ${OUT} ${OUT}/*)
foreach(name ${present})
  if(NOT name IN_LIST kept)
    file(REMOVE_RECURSE ${OUT}/${name})
  endif()
endforeach()
