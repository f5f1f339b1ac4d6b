//! The memchr crate's substring search as searchbench-compare calls it: the one-shot
//! `memmem::find`, and a `Finder` built once per needle and then asked of every text.
//!
//! Every function takes a pointer and a length for each byte string; a null pointer is taken
//! only with a length of 0. An answer is the offset of the first match, or -1 for none.

use memchr::memmem;
use std::os::raw::c_void;

/// The bytes at `data`, or none for a length of 0 (where C++ may pass any pointer).
///
/// # Safety
/// `data` must point at `length` readable bytes that outlive the slice.
unsafe fn bytes<'a>(data: *const u8, length: usize) -> &'a [u8] {
    if length == 0 {
        &[]
    } else {
        std::slice::from_raw_parts(data, length)
    }
}

fn answer(found: Option<usize>) -> isize {
    // A slice is at most isize::MAX bytes long, so an offset into one fits.
    found.map_or(-1, |offset| offset as isize)
}

/// The first occurrence of the needle in the text, found with no searcher kept.
///
/// # Safety
/// Both pointers must point at as many readable bytes as their lengths say.
#[no_mangle]
pub unsafe extern "C" fn searchbench_memchr_find(
    text: *const u8,
    text_length: usize,
    needle: *const u8,
    needle_length: usize,
) -> isize {
    answer(memmem::find(bytes(text, text_length), bytes(needle, needle_length)))
}

/// A searcher for the needle, which owns a copy of it; free it with searchbench_memchr_free.
///
/// # Safety
/// `needle` must point at `needle_length` readable bytes.
#[no_mangle]
pub unsafe extern "C" fn searchbench_memchr_finder(
    needle: *const u8,
    needle_length: usize,
) -> *mut c_void {
    let finder = memmem::Finder::new(bytes(needle, needle_length)).into_owned();
    Box::into_raw(Box::new(finder)) as *mut c_void
}

/// The first occurrence of the finder's needle in the text.
///
/// # Safety
/// `finder` must come from searchbench_memchr_finder and not yet be freed; `text` must point at
/// `text_length` readable bytes.
#[no_mangle]
pub unsafe extern "C" fn searchbench_memchr_finder_find(
    finder: *const c_void,
    text: *const u8,
    text_length: usize,
) -> isize {
    let finder = &*(finder as *const memmem::Finder<'static>);
    answer(finder.find(bytes(text, text_length)))
}

/// Frees a searcher; null is allowed and does nothing.
///
/// # Safety
/// `finder` must come from searchbench_memchr_finder and not be freed twice.
#[no_mangle]
pub unsafe extern "C" fn searchbench_memchr_free(finder: *mut c_void) {
    if !finder.is_null() {
        drop(Box::from_raw(finder as *mut memmem::Finder<'static>));
    }
}
