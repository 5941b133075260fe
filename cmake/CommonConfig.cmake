# One place for the language level, warnings and Qt safety defines of every target.
add_library(covastro_common INTERFACE)
target_compile_features(covastro_common INTERFACE cxx_std_20)
target_compile_options(covastro_common INTERFACE
    -Wall -Wextra -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual)
target_compile_definitions(covastro_common INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_STRICT_ITERATORS
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_FOREACH)

if(COVASTRO_SANITIZE)
    target_compile_options(covastro_common INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(covastro_common INTERFACE -fsanitize=address,undefined)
endif()
