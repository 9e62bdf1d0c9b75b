# Warnings on everywhere; sanitizers applied to every target of the build.
function(oskiva_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
endfunction()

if(OSKIVA_SANITIZE)
  add_compile_options(-fsanitize=${OSKIVA_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${OSKIVA_SANITIZE})
endif()
if(OSKIVA_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
