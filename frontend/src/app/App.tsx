export default function App() {
  return <div className="h-full">Tovrin Quillpane</div>
}
