// csv-peer FILE COLUMN: each record of a ';' file written back with one
// field appended, as rcheck-csv does, the header's "verdict" and the
// others' a word that depends on the column's cell.
use std::io::{self, BufWriter};

fn main() -> Result<(), Box<dyn std::error::Error>> {
    let args: Vec<String> = std::env::args().collect();
    let column: usize = args[2].parse::<usize>()? - 1;
    let mut reader = csv::ReaderBuilder::new()
        .delimiter(b';')
        .has_headers(false)
        .flexible(true)
        .from_path(&args[1])?;
    let stdout = io::stdout();
    let mut writer = csv::WriterBuilder::new()
        .delimiter(b';')
        .terminator(csv::Terminator::CRLF)
        .flexible(true)
        .from_writer(BufWriter::with_capacity(1 << 16, stdout.lock()));
    let mut record = csv::ByteRecord::new();
    let mut first = true;
    while reader.read_byte_record(&mut record)? {
        let cell = record.get(column).unwrap_or(b"");
        let word: &[u8] = if first { b"verdict" } else if cell.len() == 11 { b"boy" } else { b"invalid1" };
        first = false;
        record.push_field(word);
        writer.write_byte_record(&record)?;
    }
    writer.flush()?;
    Ok(())
}
