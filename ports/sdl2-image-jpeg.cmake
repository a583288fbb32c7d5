# Included into SDL_image's build after its project(): its JPEG loader and stb_image, which it
# decodes with, are compiled for stb while the PNG loader keeps libpng.
set_source_files_properties(IMG_jpg.c PROPERTIES COMPILE_DEFINITIONS "USE_STBIMAGE;LOAD_JPG")
set_source_files_properties(IMG_stb.c PROPERTIES COMPILE_DEFINITIONS USE_STBIMAGE)
